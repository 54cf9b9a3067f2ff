#pragma once

// Made-up but plausible content for generated databases: Dutch company names, addresses, rates,
// parts and work texts. Everything is drawn from one seeded generator, so a seed gives the same
// database every time.

#include <cstdint>
#include <random>
#include <span>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace klusvel::gendb {

class Random {
public:
    explicit Random(std::uint64_t seed) : m_engine(seed) {}

    /// A whole number from `low` to `high`, both included.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    /// True with probability `p`.
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine) < p; }
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }
    QString pick(std::span<const QStringView> from) { return from[between(0, int(from.size()) - 1)].toString(); }

private:
    std::mt19937_64 m_engine;
};

/// Builds 15-character record IDs: location, machine and two user letters, the creation time in
/// base-62 digits (year - 2000, month, day, hour, minute, second, ms / 20, ms % 20) and a
/// three-digit base-62 counter that advances for every ID and wraps after zzz.
class IdMaker {
public:
    /// `letters`: the four identity letters, location + machine + user.
    QString make(const QString &letters, const QDateTime &created);

private:
    int m_counter = 0;
};

struct Client {
    QString naam, contactpers, email, adres, pc, plaats, land, btwnr, debnr, telnr, mobnr;
    double uurprijswerk = 0, uurprijsover = 0, uurprijsreis = 0, kmprijs = 0, percob = 0;
    bool autocomp = false, prijsinc = false;
};

struct Part {
    QString bestelnr, omschr;
    double prijs = 0;
};

struct Mechanic {
    QString naam;
    QString initials; ///< the two user letters of the IDs that the mechanic's device makes
};

/// The mechanics whose devices send the work orders (device 1 to 6).
std::span<const Mechanic> mechanics();

/// A client; `serial` keeps debtor numbers and e-mail addresses apart (the caller keeps names
/// unique).
Client makeClient(Random &rnd, int serial);
/// A part; `serial` keeps order numbers apart.
Part makePart(Random &rnd, int serial);
/// One to three lines describing work that was done.
QString workDone(Random &rnd);
/// One remark line.
QString remark(Random &rnd);
/// The free texts of the work-order check boxes 7 to 10, as the devices fill them in.
QString workKind(Random &rnd);
QString projectNumber(Random &rnd, const QDate &date);
QString orderNumber(Random &rnd);
QString workLocation(Random &rnd);

/// Rounds to whole cents.
double cents(double value);

} // namespace klusvel::gendb
