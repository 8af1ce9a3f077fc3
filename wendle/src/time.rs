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

/// The proleptic Gregorian date of a day counted from 1970-01-01 (Howard Hinnant's algorithm).
fn civil_from_days(days: i64) -> (i64, u32, u32) {
    let z = days + 719_468;
    let era = z.div_euclid(146_097);
    let doe = z.rem_euclid(146_097);
    let yoe = (doe - doe / 1460 + doe / 36_524 - doe / 146_096) / 365;
    let doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    let mp = (5 * doy + 2) / 153;
    let day = (doy - (153 * mp + 2) / 5 + 1) as u32;
    let month = if mp < 10 { mp + 3 } else { mp - 9 } as u32;
    let year = yoe + era * 400 + i64::from(month <= 2);
    (year, month, day)
}

/// Writes `d` with three significant digits and a unit: `850ns`, `12.3µs`, `4.56ms`, `1.20s`.
pub(crate) fn write_duration(out: &mut String, d: Duration) {
    let ns = d.as_nanos();
    let _ = match ns {
        0..1_000 => write!(out, "{ns}ns"),
        1_000..1_000_000 => write!(out, "{}µs", three_digits(ns as f64 / 1e3)),
        1_000_000..1_000_000_000 => write!(out, "{}ms", three_digits(ns as f64 / 1e6)),
        _ => write!(out, "{}s", three_digits(d.as_secs_f64())),
    };
}

fn three_digits(x: f64) -> String {
    match x {
        x if x < 10.0 => format!("{x:.2}"),
        x if x < 100.0 => format!("{x:.1}"),
        x => format!("{x:.0}"),
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn timestamps() {
        let cases = [
            (0, 0, "1970-01-01T00:00:00.000000Z"),
            (951_782_400, 0, "2000-02-29T00:00:00.000000Z"),
            (1_709_251_199, 999_999_000, "2024-02-29T23:59:59.999999Z"),
            (4_107_542_400, 1_000, "2100-03-01T00:00:00.000001Z"),
        ];
        for (secs, nanos, text) in cases {
            let mut out = String::new();
            write_rfc3339(&mut out, UNIX_EPOCH + Duration::new(secs, nanos));
            assert_eq!(out, text);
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
