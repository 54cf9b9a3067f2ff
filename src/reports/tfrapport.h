#pragma once

#include <array>

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>

#include "reports/rapportpage.h"

namespace klusvel {

class RapportPreview;

/// What the work-order report takes from the main window and the settings: the label captions
/// (which carry the user's own terms), the work-type check boxes and texts and the signature
/// pictures as the work-order page shows them, and the company's logo and footer lines. The main
/// window gathers it; the report reads the record and the work-order model itself.
struct RapportBron {
    /// Caption of each label by its name ("LabelProjectNr"); a label left out reads as its
    /// default term.
    QHash<QString, QString> opschriften;
    /// The check boxes DBCheckBox1 to DBCheckBox9.
    std::array<bool, 9> typeAangevinkt{};
    /// The texts that DBText1 to DBText3 show.
    std::array<QString, 3> typeTekst;
    /// The pictures that DBImage1 and DBImage2 show (null when they show none).
    QImage handtekening1;
    QImage handtekening2;
    QString bedrijfslogo;
    /// footers[1] to footers[3] of the settings.
    std::array<QString, 3> footers;

    /// The caption of a label, or its default term when the label was left out.
    QString opschrift(const QString &label) const;
};

/// A picture box of the report whose place and size the report keeps between runs.
class QRImage final : public QWidget {
    Q_OBJECT

public:
    explicit QRImage(QWidget *parent = nullptr) : QWidget(parent) {}
    QImage picture;
};

/// The work-order report form: filled anew for every report from the current work order, never
/// shown itself. It keeps the logo and its fitted box from report to report (a logo that can no
/// longer be read leaves the last one on the page); everything else each fill writes again.
class TFRapport final : public QDialog {
    Q_OBJECT

public:
    explicit TFRapport(QWidget *parent = nullptr);
    ~TFRapport() override;

    /// Fills the page for the current work order of the data module's work-order table, calling
    /// the thirteen fills below in their order.
    void Vul_Grids(const RapportBron &bron);

    void Vul_Header();
    void Vul_QRPGridAlgemeen();
    void Vul_QRPGridWerkzaamheden();
    void Vul_QRPGridType();
    void Vul_QRPGridWeek();
    void GBSplits();
    void Vul_QRPGridGebruikt();
    void Vul_QRPGridBenodigd();
    void Vul_QRPGridOpmerkingen();
    void Vul_QRPGridTotaal();
    void Vul_QRPGridSignHead();
    void Vul_QRPGridSign();
    void Vul_QRPGridFooter();

    /// The page as the last fill left it.
    const RapportWaarden &waarden() const { return m_waarden; }

    /// Opens the preview of the page as it is now, maximised; while a preview is open it is only
    /// brought to the front. Returns the preview window.
    RapportPreview *toonPreview();
    RapportPreview *preview() const;

    QRImage *QRImageLogo = nullptr;

private:
    /// Which logo file (its path, time and size) QRImageLogo's picture was read from, and for which
    /// box: the same logo for the same box is read once.
    QString m_logoSleutel;

    RapportBron m_bron;
    RapportWaarden m_waarden;
    QPointer<RapportPreview> m_preview;
};

} // namespace klusvel
