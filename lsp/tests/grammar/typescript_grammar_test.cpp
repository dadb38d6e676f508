// The exported TypeScript grammar loads into the tree-sitter runtime and parses TypeScript.
#include <cstring>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

// The grammar's entry point, declared extern "C" so the name is looked up unmangled.
extern "C" const TSLanguage* tree_sitter_typescript(void);

TEST(TypeScriptGrammar, ParsesALineOfTypeScript) {
  const TSLanguage* language = tree_sitter_typescript();
  ASSERT_NE(language, nullptr);
  // A version outside the range the linked runtime accepts would make ts_parser_set_language fail,
  // so the range is checked first to tell that failure apart.
  const uint32_t version = ts_language_version(language);
  EXPECT_GE(version, static_cast<uint32_t>(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION));
  EXPECT_LE(version, static_cast<uint32_t>(TREE_SITTER_LANGUAGE_VERSION));

  TSParser* parser = ts_parser_new();
  ASSERT_TRUE(ts_parser_set_language(parser, language));
  const char* source = "const greet = (name: string): string => `Hello, ${name}!`;\n";
  // Passing no old tree asks for a fresh parse of the whole string.
  TSTree* tree = ts_parser_parse_string(parser, nullptr, source, static_cast<uint32_t>(std::strlen(source)));
  ASSERT_NE(tree, nullptr);
  const TSNode root = ts_tree_root_node(tree);
  EXPECT_STREQ(ts_node_type(root), "program");
  EXPECT_FALSE(ts_node_has_error(root));
  // The line parses as one declaration holding an arrow function, so the program has exactly one
  // named child.
  EXPECT_EQ(ts_node_named_child_count(root), 1u);
  EXPECT_STREQ(ts_node_type(ts_node_named_child(root, 0)), "lexical_declaration");
  ts_tree_delete(tree);
  ts_parser_delete(parser);
}

TEST(TypeScriptGrammar, ReportsErrorsInBrokenSource) {
  TSParser* parser = ts_parser_new();
  ASSERT_TRUE(ts_parser_set_language(parser, tree_sitter_typescript()));
  // Tokens in an order no TypeScript rule accepts; the parser still returns a tree, with error
  // nodes marking the damage.
  const char* source = "let x: = ;;) {";
  TSTree* tree = ts_parser_parse_string(parser, nullptr, source, static_cast<uint32_t>(std::strlen(source)));
  EXPECT_TRUE(ts_node_has_error(ts_tree_root_node(tree)));
  ts_tree_delete(tree);
  ts_parser_delete(parser);
}
