// Code generation reads the argument record and leaves it as parsed: custom
// field values are rewritten (parameter names to bindings, `Self` to the
// self type) in copies, so one record expands the same way each time it is
// used, as it is for every method of an `impl` block.
#include <gtest/gtest.h>

#include <string>

#include "attr/args.h"
#include "expand/context.h"
#include "expand/reassemble.h"
#include "item/item_fn.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace wendle::expand {
namespace {

using namespace syntax;

TokenStream lexed(std::string_view text, SourceMap& map) {
  auto tokens = lex(text, map);
  EXPECT_TRUE(tokens.ok()) << text;
  return tokens.ok() ? *tokens : TokenStream();
}

TEST(ExpandContextTest, ExpansionLeavesTheRecordAsParsed) {
  SourceMap map;
  Arena arena;
  auto args = attr::parse_instrument_args(
      arena, lexed("fields(n = self.len(), k = size_of::<Self>(), x), parent = p, follows_from = q", map));
  ASSERT_TRUE(args.ok());
  Cursor fn_cursor(arena, lexed("fn f(_self: &Foo, count: u32) {}", map), Span::call_site());
  auto fn = parse_all(fn_cursor, item::parse_maybe_item_fn);
  ASSERT_TRUE(fn.ok());
  Cursor ty_cursor(arena, lexed("Foo", map), Span::call_site());
  auto ty = parse_all(ty_cursor, parse_type);
  ASSERT_TRUE(ty.ok());
  const TypePath* self_type = as<TypePath>(*ty);
  ASSERT_NE(self_type, nullptr);

  auto values = [&] {
    std::string out;
    for (const attr::Fields::Entry& e : args->fields->entries)
      out += (e.field.value ? to_string(to_tokens(*e.field.value)) : std::string("-")) + " | ";
    return out + to_string(to_tokens(*args->parent)) + " | " + to_string(to_tokens(*args->follows_from));
  };
  const std::string before = values();

  Context cx = Context::for_function(arena, *fn, *args, self_type);
  std::string first = to_string(gen_function(cx));
  EXPECT_EQ(values(), before);
  std::string second = to_string(gen_function(cx));
  EXPECT_EQ(values(), before);
  EXPECT_EQ(first, second);
  // The rewrite happened, in the output.
  EXPECT_NE(first.find(to_string(lexed("n = _self.len()", map))), std::string::npos) << first;
  EXPECT_NE(first.find(to_string(lexed("k = size_of::<Foo>()", map))), std::string::npos) << first;
}

}  // namespace
}  // namespace wendle::expand
