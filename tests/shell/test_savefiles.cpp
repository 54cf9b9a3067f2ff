// Files the program replaces (settings, grid layouts, the company logo) on a disk that takes no
// more bytes: the old file stays as it was and the error names it.
#include <functional>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "data/errors.h"
#include "data/inifile.h"
#include "listtestdb.h"
#include "shell/gridlayout.h"
#include "shell/tfeigenschappen.h"
#include "testsupport.h"
#include "widgets/tcrdbgrid.h"

using namespace klusvel;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SaveFiles, AFullDiskLeavesTheOldFileAndSaysSo)
{
    test::BaseFolder base;
    test::ListDatabase db;
    db.addParts(2);
    const std::unique_ptr<Dataset> parts = db.dataset(u"onderdeel"_s);
    parts->open();
    TCRDBGrid grid;
    grid.setDataset(parts.get());

    const QString logoSource = base.path() + u"logo.png"_s;
    QImage(40, 20, QImage::Format_RGB32).save(logoSource);
    TFEigenschappen dialog;
    dialog.loadLogo(logoSource);

    struct Case {
        QString file;
        QByteArray old;
        std::function<void(const QString &)> write;
        QString error;
    };
    const QString ini = base.dataPath() + u"klusvel.ini"_s;
    const QString layout = base.dataPath() + u"kl.gri"_s;
    const QString logo = base.path() + u"rapport/logo.png"_s;
    const Case cases[] = {
        {ini, "[DB]\nDatabase=/kv/db/klusvelx.db3\n",
         [](const QString &f) { IniFile(f).writeString(u"MAIL"_s, u"ONDERWERP"_s, u"Klusvel"_s); },
         u"Unable to write to "_s + ini},
        {layout, "{\"format\": \"klusvel-grid-layout\"}\n", [&](const QString &f) { saveGridLayout(grid, f); },
         u"De lijstindeling "_s + layout +
             u" kan niet opgeslagen worden: het bestand wordt groter dan het systeem "_s
             u"toestaat."_s},
        {logo, "old logo", [&](const QString &f) { dialog.saveLogo(f); }, u"Unable to write to "_s + logo},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        test::writeFile(c.file, c.old);
        // The old file fits; the new one, larger, does not: the limit stands in for a full disk.
        const QString result = test::runInChild(
            [&] {
                try {
                    c.write(c.file);
                } catch (const Error &e) {
                    return e.text();
                }
                return u"written"_s;
            },
            {.fileSizeLimit = c.old.size()});
        EXPECT_TRUE(result.startsWith(c.error)) << result.toStdString();
        EXPECT_EQ(test::readFile(c.file), c.old);
        // Without the limit the same write goes through.
        c.write(c.file);
        EXPECT_GT(test::readFile(c.file).size(), c.old.size());
    }
}

} // namespace
