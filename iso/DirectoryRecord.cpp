/*
 * Converts the seven bytes of a recording date into seconds since 1970, UTC, through a count of
 * days from the civil date, and adds up a file's section lengths into its size.
 */
#include "DirectoryRecord.h"

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day last. For 1970-01-01: the year becomes
    // 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and the result is 584388 +
    // 135080 - 719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

}  // namespace

int64_t RecordedTime(const unsigned char* p) {
    const unsigned month = p[1], day = p[2], hour = p[3], minute = p[4], second = p[5];
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return kNoTime;
    const int offsetQuarters = static_cast<signed char>(p[6]);
    if (offsetQuarters < -48 || offsetQuarters > 52) return kNoTime;
    const int64_t days = DaysFromCivil(1900 + int64_t{p[0]}, month, day);
    // Subtracting the offset turns local time into UTC: an offset of 4 quarters at 12:00 gives
    // 11:00 UTC.
    return days * 86400 + hour * 3600 + minute * 60 + second - int64_t{offsetQuarters} * 15 * 60;
}

uint64_t FileSize(const Record& record) {
    uint64_t size = 0;
    // The sum is 64 bits, so a multi-extent chain longer than 4 GiB does not wrap.
    for (const Section& section : record.sections) size += section.length;
    return size;
}
