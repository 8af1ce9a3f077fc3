/*
 * Takes the text of one Rust literal apart and computes its value. `split_literal` comes first for
 * every function but `is_bool_literal`: it picks the kind from the first characters, finds where
 * the body ends and checks that the remainder can be a suffix. The value readers then strip the
 * delimiters with `inner` and resolve escapes through `read_escape`, relying on the shape already
 * established and so not testing it again. No state is kept between calls. The body and suffix
 * handed back are views into the caller's text, which must outlive them.
 */
#include "syntax/literal.h"

#include "syntax/unicode.h"

namespace wendle::syntax {
namespace {

using unicode::append_utf8;
using unicode::decode_utf8;

bool is_dec(char ch) { return ch >= '0' && ch <= '9'; }

// Gives -1 for a character that is no hex digit, so callers must test the sign before using the
// result, unless the text was already checked.
int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// A suffix is empty or an identifier. Non-ASCII characters are taken as
// identifier characters; the lexer has already checked them.
bool is_suffix(std::string_view s) {
  if (s.empty()) return true;
  if (is_dec(s[0])) return false;
  for (char ch : s)
    if (!unicode::is_ascii_ident_continue(static_cast<unsigned char>(ch)) && static_cast<unsigned char>(ch) < 0x80)
      return false;
  return true;
}

// Splits a quoted literal (prefix already removed from `s`): `quote` opens
// it at s[0]; returns the body end (one past the closing quote) or npos.
size_t quoted_end(std::string_view s, char quote) {
  // Stops at the first unescaped quote. The extra `++i` jumps over whatever follows a backslash,
  // so in `"a\"b"` the middle quote does not close the literal. A text that ends in a lone
  // backslash runs off the end and gives npos.
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == quote) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// `r#"..."#` with the `r` already removed from `s`: the end of the closing
// hashes, or npos. The closing quote is the last `"`; the suffix after the
// hashes cannot hold a `"` or a `#`.
size_t raw_end(std::string_view s) {
  // With `#"x"#` there is one hash, the last quote is at 3, and the result is 3 + 1 + 1 = 5, the
  // full length.
  size_t hashes = 0;
  while (hashes < s.size() && s[hashes] == '#') ++hashes;
  if (hashes >= s.size() || s[hashes] != '"' || hashes > 255) return std::string_view::npos;
  size_t close = s.rfind('"');
  // The last quote is also the opening one, so the string was never closed.
  if (close == hashes) return std::string_view::npos;
  if (s.size() - close - 1 < hashes) return std::string_view::npos;
  for (size_t k = 0; k < hashes; ++k)
    if (s[close + 1 + k] != '#') return std::string_view::npos;
  return close + 1 + hashes;
}

// Digits of `base` with `_` separators from `s[i]`; returns the end.
size_t digits_end(std::string_view s, size_t i, int base, bool& any_digit) {
  // Reported apart from the returned end because `_` also advances it: in `0x_` the end moves on
  // although no digit was read.
  any_digit = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '_') continue;
    int d = hex_digit(s[i]);
    // A character outside the base ends the digits without being an error; the caller decides
    // whether it starts a suffix. In base 16 the letters of `f32` start with a digit, so `0x1f32`
    // is digits to its end and has no suffix.
    if (d < 0 || d >= base) break;
    any_digit = true;
  }
  return i;
}

std::optional<LiteralParts> split_number(std::string_view text, bool negative) {
  LiteralParts out{LiteralKind::Int, negative, {}, {}};
  std::string_view s = text;
  if (s.empty() || !is_dec(s[0])) return std::nullopt;
  size_t end;
  bool any = false;
  bool prefixed = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b');
  if (prefixed) {
    int base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    end = digits_end(s, 2, base, any);
    // A decimal digit out of the base's range is an invalid literal, not a suffix.
    if (!any || (end < s.size() && is_dec(s[end]))) return std::nullopt;
  } else {
    // Base 10 stops at `e`, `.` and any suffix letter, which the checks below then look at in
    // turn.
    end = digits_end(s, 0, 10, any);
    bool fraction = false, exponent = false;
    // `1.` and `1.5` are floats; in `1..2`, `1.foo` or `1._x` the dot is not a fraction's.
    if (end < s.size() && s[end] == '.') {
      size_t after = end + 1;
      if (after == s.size()) {
        fraction = true;
        end = after;
      } else if (is_dec(s[after])) {
        end = digits_end(s, after, 10, any);
        fraction = true;
      }
    }
    if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
      size_t i = end + 1;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      bool exp_digit = false;
      size_t j = digits_end(s, i, 10, exp_digit);
      // An `e` right after a decimal number commits to an exponent: `1e` and `1e+` are rejected,
      // not read as `1` with a suffix. For `1e3f64` the digits end at 3, leaving body `1e3` and
      // suffix `f64`.
      if (!exp_digit) return std::nullopt;
      end = j;
      exponent = true;
    }
    if (fraction || exponent) out.kind = LiteralKind::Float;
  }
  // Separators stay in the body, even a trailing one: `0x1F_u8` splits into `0x1F_` and `u8`.
  // Readers of the body have to skip `_` themselves.
  out.body = s.substr(0, end);
  out.suffix = s.substr(end);
  if (!is_suffix(out.suffix)) return std::nullopt;
  // `1.` takes no suffix: `1.f32` would be a field access.
  if (!out.suffix.empty() && out.body.back() == '.') return std::nullopt;
  // A decimal integer with a float suffix is a float (`1f32`).
  if (!prefixed && (out.suffix == "f32" || out.suffix == "f64")) out.kind = LiteralKind::Float;
  return out;
}

// Reads one escape after the `\` at `s[i]`; `i` ends past it. `allow_unicode`
// allows `\u{...}`, `max_hex` bounds `\xNN`. Returns the value, or -1 for a
// line continuation, or nullopt for a bad escape.
std::optional<long> read_escape(std::string_view s, size_t& i, bool allow_unicode, int max_hex) {
  ++i;  // the backslash
  if (i >= s.size()) return std::nullopt;
  char ch = s[i++];
  switch (ch) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case '\\':
      return '\\';
    case '0':
      return 0;
    case '\'':
      return '\'';
    case '"':
      return '"';
    case 'x': {
      // `i` is at most `s.size()` here, so the subtraction cannot wrap around.
      if (s.size() - i < 2) return std::nullopt;
      int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      i += 2;
      long v = hi * 16 + lo;
      if (v > max_hex) return std::nullopt;
      return v;
    }
    case 'u': {
      if (!allow_unicode || i >= s.size() || s[i] != '{') return std::nullopt;
      ++i;
      long v = 0;
      int digits = 0;
      for (; i < s.size() && s[i] != '}'; ++i) {
        if (s[i] == '_') {
          if (digits == 0) return std::nullopt;
          continue;
        }
        int d = hex_digit(s[i]);
        // The limit of six digits also keeps `v` at or below 0xFFFFFF, so it cannot overflow
        // before the range check.
        if (d < 0 || ++digits > 6) return std::nullopt;
        v = v * 16 + d;
      }
      if (i >= s.size() || digits == 0) return std::nullopt;
      ++i;  // `}`
      // Surrogates and values above 0x10FFFF are not Unicode scalar values, so no `char` can hold
      // them.
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
      return v;
    }
    case '\r':
      if (i >= s.size() || s[i] != '\n') return std::nullopt;
      ++i;
      [[fallthrough]];
    case '\n':
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
      return -1;
    default:
      return std::nullopt;
  }
}

// Selects the rules `unescape` applies: which escapes are allowed, whether an escape yields a
// character or a byte, and which raw bytes are refused.
enum class QuotedMode { Str, Bytes, CStr };

// The contents between the quotes of a non-raw string, escapes resolved.
std::optional<std::string> unescape(std::string_view s, QuotedMode mode) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\\') {
      auto v = read_escape(s, i, mode != QuotedMode::Bytes, mode == QuotedMode::Str ? 0x7F : 0xFF);
      if (!v) return std::nullopt;
      // A line continuation adds nothing, and `i` is already past the whitespace that follows the
      // break.
      if (*v < 0) continue;
      // C strings end at their first NUL, so one inside the contents is refused, written as an
      // escape here or as a raw byte below.
      if (mode == QuotedMode::CStr && *v == 0) return std::nullopt;
      if (mode == QuotedMode::Str || (mode == QuotedMode::CStr && *v > 0xFF))
        append_utf8(out, static_cast<char32_t>(*v));
      else if (mode == QuotedMode::CStr && s[i - 1] == '}')
        append_utf8(out, static_cast<char32_t>(*v));  // `\u{..}` in a C string is UTF-8
      else
        out += static_cast<char>(*v);
      continue;
    }
    // A carriage return is accepted only as part of a `\r\n` line break.
    if (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n')) return std::nullopt;
    if (mode == QuotedMode::Bytes && static_cast<unsigned char>(s[i]) >= 0x80) return std::nullopt;
    if (mode == QuotedMode::CStr && s[i] == 0) return std::nullopt;
    out += s[i++];
  }
  return out;
}

// The contents of a literal's body between its quotes; `prefix` is the
// number of characters before the first quote or hash.
std::string_view inner(std::string_view body, size_t prefix, bool raw) {
  // The body must come from `split_literal`: the hash loop has no bounds check and relies on the
  // opening quote to stop it. For `br#"x"#` with prefix 2, `open` is 4 and the length is 7 - 4 - 1
  // - 1 = 1, giving `x`.
  size_t hashes = 0;
  if (raw)
    while (body[prefix + hashes] == '#') ++hashes;
  size_t open = prefix + hashes + 1;
  return body.substr(open, body.size() - open - 1 - hashes);
}

}  // namespace

std::optional<LiteralParts> split_literal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Only numbers can carry a sign; `-"a"` fails in `split_number` because no digit follows.
  if (text[0] == '-') return split_number(text.substr(1), true);
  if (is_dec(text[0])) return split_number(text, false);

  size_t prefix = 0;
  bool raw = false;
  LiteralKind kind;
  char quote = '"';
  auto starts = [&](std::string_view p) { return text.substr(0, p.size()) == p; };
  // These two-letter tests also match identifiers such as `break` or `r#fn`; `raw_end` turns those
  // away because no opening quote follows the prefix and hashes.
  if (starts("br")) {
    prefix = 2, raw = true, kind = LiteralKind::RawByteStr;
  } else if (starts("cr")) {
    prefix = 2, raw = true, kind = LiteralKind::RawCStr;
  } else if (starts("b'")) {
    prefix = 1, kind = LiteralKind::Byte, quote = '\'';
  } else if (starts("b\"")) {
    prefix = 1, kind = LiteralKind::ByteStr;
  } else if (starts("c\"")) {
    prefix = 1, kind = LiteralKind::CStr;
  } else if (starts("r")) {
    prefix = 1, raw = true, kind = LiteralKind::RawStr;
  } else if (starts("\"")) {
    kind = LiteralKind::Str;
  } else if (starts("'")) {
    kind = LiteralKind::Char, quote = '\'';
  } else {
    return std::nullopt;
  }
  std::string_view rest = text.substr(prefix);
  size_t end = raw ? raw_end(rest) : quoted_end(rest, quote);
  if (end == std::string_view::npos) return std::nullopt;
  LiteralParts out{kind, false, text.substr(0, prefix + end), text.substr(prefix + end)};
  if (!is_suffix(out.suffix)) return std::nullopt;
  return out;
}

std::optional<LiteralKind> classify_literal(std::string_view text) {
  auto parts = split_literal(text);
  if (!parts) return std::nullopt;
  return parts->kind;
}

bool is_string_literal(std::string_view text) {
  auto k = classify_literal(text);
  return k && (*k == LiteralKind::Str || *k == LiteralKind::RawStr);
}

bool is_integer_literal(std::string_view text) {
  auto k = classify_literal(text);
  return k && *k == LiteralKind::Int;
}

bool is_bool_literal(std::string_view text) { return text == "true" || text == "false"; }

std::optional<std::string> string_value(std::string_view text) {
  auto parts = split_literal(text);
  if (!parts) return std::nullopt;
  if (parts->kind == LiteralKind::RawStr) return std::string(inner(parts->body, 1, true));
  if (parts->kind != LiteralKind::Str) return std::nullopt;
  return unescape(inner(parts->body, 0, false), QuotedMode::Str);
}

std::optional<std::string> byte_string_value(std::string_view text) {
  auto parts = split_literal(text);
  if (!parts) return std::nullopt;
  switch (parts->kind) {
    case LiteralKind::ByteStr:
      return unescape(inner(parts->body, 1, false), QuotedMode::Bytes);
    case LiteralKind::CStr:
      return unescape(inner(parts->body, 1, false), QuotedMode::CStr);
    case LiteralKind::RawByteStr:
    case LiteralKind::RawCStr: {
      // Raw contents do not go through `unescape`, so its limits on non-ASCII bytes and NULs are
      // repeated here.
      std::string_view s = inner(parts->body, 2, true);
      for (char ch : s) {
        if (parts->kind == LiteralKind::RawByteStr && static_cast<unsigned char>(ch) >= 0x80) return std::nullopt;
        if (parts->kind == LiteralKind::RawCStr && ch == 0) return std::nullopt;
      }
      return std::string(s);
    }
    default:
      return std::nullopt;
  }
}

std::optional<char32_t> char_value(std::string_view text) {
  auto parts = split_literal(text);
  if (!parts || (parts->kind != LiteralKind::Char && parts->kind != LiteralKind::Byte)) return std::nullopt;
  bool byte = parts->kind == LiteralKind::Byte;
  std::string_view s = inner(parts->body, byte ? 1 : 0, false);
  // `''` passes `split_literal` as a char with an empty body, so emptiness has to be caught here.
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  char32_t c;
  if (s[0] == '\\') {
    auto v = read_escape(s, i, !byte, byte ? 0xFF : 0x7F);
    // A negative value is a line continuation, which stands for no character.
    if (!v || *v < 0) return std::nullopt;
    c = static_cast<char32_t>(*v);
  } else {
    size_t len;
    if (!decode_utf8(s, 0, c, len)) return std::nullopt;
    if (c == '\'' || c == '\n' || c == '\r' || c == '\t' || (byte && c >= 0x80)) return std::nullopt;
    i = len;
  }
  // Exactly one character or escape must fill the quotes: `'ab'` stops with `i` at 1 of 2 and is
  // refused.
  if (i != s.size()) return std::nullopt;
  return c;
}

std::optional<IntegerValue> integer_value(std::string_view text) {
  auto parts = split_literal(text);
  if (!parts || parts->kind != LiteralKind::Int) return std::nullopt;
  IntegerValue out;
  out.negative = parts->negative;
  out.suffix = parts->suffix;
  std::string_view digits = parts->body;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b')) {
    out.base = digits[1] == 'x' ? 16 : digits[1] == 'o' ? 8 : 2;
    digits.remove_prefix(2);
  }
  for (char ch : digits) {
    if (ch == '_') continue;
    // `split_number` admitted only digits of this base and `_`, so the -1 of `hex_digit` cannot
    // occur and the cast is lossless.
    uint64_t d = static_cast<uint64_t>(hex_digit(ch));
    // Tests before multiplying: `magnitude * base + d` fits exactly when `magnitude <= (UINT64_MAX
    // - d) / base`. For 18446744073709551616, the last step has magnitude 1844674407370955161 and
    // d = 6, while the limit is 1844674407370955160, so `overflow` is set. It stays set while the
    // magnitude wraps, and the result is still returned, so callers must check the flag.
    if (out.magnitude > (UINT64_MAX - d) / out.base) out.overflow = true;
    out.magnitude = out.magnitude * out.base + d;
  }
  return out;
}

}  // namespace wendle::syntax
