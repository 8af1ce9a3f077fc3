//! Text for times: RFC 3339 timestamps in UTC and short durations, for every output that writes
//! them.

use std::fmt::Write as _;
use std::time::{Duration, SystemTime, UNIX_EPOCH};

/// Writes `time` as `YYYY-MM-DDTHH:MM:SS.ffffffZ`, in UTC to the microsecond. Times before 1970
/// are written as 1970-01-01T00:00:00.000000Z.
pub(crate) fn write_rfc3339(out: &mut String, time: SystemTime) {
    let since = time.duration_since(UNIX_EPOCH).unwrap_or_default();
    let secs = since.as_secs();
    let (days, rem) = (secs / 86_400, secs % 86_400);
    let (year, month, day) = civil_from_days(days as i64);
    let _ = write!(
        out,
        "{year:04}-{month:02}-{day:02}T{:02}:{:02}:{:02}.{:06}Z",
        rem / 3600,
        rem / 60 % 60,
        rem % 60,
        since.subsec_micros()
    );
}

/// The proleptic Gregorian date of a count of days since 1970-01-01 (Howard Hinnant's
/// `civil_from_days`: years counted from March, in 400-year eras).
fn civil_from_days(days: i64) -> (i64, u32, u32) {
    let z = days + 719_468;
    let era = z.div_euclid(146_097);
    let day_of_era = z.rem_euclid(146_097);
    let year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36_524 - day_of_era / 146_096) / 365;
    let day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    let month_from_march = (5 * day_of_year + 2) / 153;
    let day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    let month = if month_from_march < 10 { month_from_march + 3 } else { month_from_march - 9 };
    let year = year_of_era + era * 400 + i64::from(month <= 2);
    (year, month as u32, day as u32)
}

/// Writes `d` with three significant digits and a unit: `850ns`, `12.3µs`, `4.56ms`, `1.20s`.
pub(crate) fn write_duration(out: &mut String, d: Duration) {
    let ns = d.as_nanos();
    let (value, unit) = match ns {
        0..1_000 => {
            let _ = write!(out, "{ns}ns");
            return;
        }
        1_000..1_000_000 => (ns as f64 / 1e3, "µs"),
        1_000_000..1_000_000_000 => (ns as f64 / 1e6, "ms"),
        _ => (d.as_secs_f64(), "s"),
    };
    let decimals = match value {
        x if x < 10.0 => 2,
        x if x < 100.0 => 1,
        _ => 0,
    };
    let _ = write!(out, "{value:.decimals$}{unit}");
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn timestamps_are_rfc_3339_utc_across_leap_days_and_centuries() {
        let cases = [
            (0, 0, "1970-01-01T00:00:00.000000Z"),
            (951_782_400, 0, "2000-02-29T00:00:00.000000Z"),
            (1_709_210_096, 123_456_000, "2024-02-29T12:34:56.123456Z"),
            (1_709_251_199, 999_999_000, "2024-02-29T23:59:59.999999Z"),
            (1_735_689_599, 500_000, "2024-12-31T23:59:59.000500Z"),
            (4_107_542_399, 999_999_999, "2100-02-28T23:59:59.999999Z"),
            (4_107_542_400, 1_000, "2100-03-01T00:00:00.000001Z"),
        ];
        for (secs, nanos, text) in cases {
            let mut out = String::new();
            write_rfc3339(&mut out, UNIX_EPOCH + Duration::new(secs, nanos));
            assert_eq!(out, text, "{secs}");
        }
    }

    #[test]
    fn durations() {
        let cases = [
            (Duration::from_nanos(850), "850ns"),
            (Duration::from_nanos(1_000), "1.00µs"),
            (Duration::from_nanos(12_345), "12.3µs"),
            (Duration::from_nanos(999_999), "1000µs"),
            (Duration::from_micros(4_560), "4.56ms"),
            (Duration::from_millis(1_200), "1.20s"),
            (Duration::from_secs(250), "250s"),
        ];
        for (d, text) in cases {
            let mut out = String::new();
            write_duration(&mut out, d);
            assert_eq!(out, text, "{d:?}");
        }
    }
}
