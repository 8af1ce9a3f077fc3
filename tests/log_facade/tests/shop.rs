//! The service in `src/bin/shop.rs`, run under filters that differ per output and with the
//! faults an output may meet; `shop_check.py` reads what it wrote (the JSON with Python's
//! parser) and compares each output with what that output's filter lets through.

use std::path::Path;
use std::process::Command;

/// (SHOP_LOG, SHOP_JSON, SHOP_TRACE, SHOP_BROKEN, SHOP_BOMB)
const CASES: &[(&str, &str, &str, &str, bool)] = &[
    // A service's set-up: readable at info, JSON at debug, each with one typo, reported once.
    ("info,shop::db=debug,shop=loud", "debug,shop::db=trace,shop::pack=tarce", "info", "", false),
    ("trace", "off", "trace", "", false),
    // Spans an output leaves out while another takes them: what happens inside them sits under
    // the nearest span the output took, in every output.
    ("warn,shop::db=trace", "error,shop::pack=trace,globset=debug", "off,shop::pack=trace", "", false),
    ("off", "trace", "debug,shop::db=off", "", false),
    // Targets are case-sensitive, levels not; blank directives are skipped; every directive
    // that does not read is reported once, for the output whose filter it is in.
    ("SHOP::DB=debug,Warn", ",,info,", "inof,shop==debug,=x,my app=info", "", false),
    ("", "", "", "", false),
    // A target covers the targets under it by `::` path only.
    (
        "shop::legacy=trace,globset=debug,off",
        "globset=trace,shop=off",
        "shop::db::x=trace,shop::d=trace,warn",
        "",
        false,
    ),
    // A writer that fails or panics in one output, a message whose `Display` panics: the lines
    // are lost where it happened and counted there, the others are whole.
    ("info", "debug", "info", "fail", true),
    ("debug,shop::bomb=off", "warn", "trace", "panic", true),
];

#[test]
fn each_output_of_the_service_gets_what_its_filter_lets_through() {
    let checker = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/shop_check.py");
    for (i, &(fmt, json, trace, broken, bomb)) in CASES.iter().enumerate() {
        let dir = std::env::temp_dir().join(format!("wendle-shop-{}-{i}", std::process::id()));
        std::fs::create_dir_all(&dir).unwrap();
        let mut shop = Command::new(env!("CARGO_BIN_EXE_shop"));
        shop.arg(&dir).env("SHOP_LOG", fmt).env("SHOP_JSON", json).env("SHOP_TRACE", trace);
        shop.env("RUST_BACKTRACE", "0").env("NO_COLOR", "1").env_remove("SHOP_BROKEN").env_remove("SHOP_BOMB");
        if !broken.is_empty() {
            shop.env("SHOP_BROKEN", broken);
        }
        if bomb {
            shop.env("SHOP_BOMB", "1");
        }
        let out = shop.output().unwrap();
        assert!(out.status.success(), "case {i}: {}", String::from_utf8_lossy(&out.stderr));
        std::fs::write(dir.join("stderr"), &out.stderr).unwrap();
        std::fs::write(dir.join("stdout"), &out.stdout).unwrap();
        let check = Command::new("python3")
            .arg(&checker)
            .arg(&dir)
            .args([fmt, json, trace, broken, if bomb { "1" } else { "0" }])
            .output()
            .expect("python3 runs");
        assert!(
            check.status.success(),
            "case {i} {:?}:\n{}{}",
            CASES[i],
            String::from_utf8_lossy(&check.stdout),
            String::from_utf8_lossy(&check.stderr)
        );
        std::fs::remove_dir_all(&dir).unwrap();
    }
}
