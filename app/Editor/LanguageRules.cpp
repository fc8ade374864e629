/*
 * Spells out the words, delimiters and switches that steer a table-driven code scanner, and hands
 * out the set that belongs to a CodeLanguage. Each maker fills one LanguageRules from
 * space-separated word lists and quote marks, leaving the struct's defaults where a form does not
 * apply. The public lookup keeps the results in function-local statics, so all makers run on the
 * first call and later calls only pick a reference. Order matters twice: a longer string opener
 * must precede a shorter one it starts with, and the TypeScript set copies the JavaScript one,
 * which must exist first.
 */
#include "app/Editor/LanguageRules.h"

namespace mirovanti {

namespace {

using RuleBlock = LanguageRules::BlockComment;
using RuleDelimiter = LanguageRules::StringDelimiter;

// Empty parts are dropped, so a doubled or trailing space adds no word. The space at the end of a
// list fragment is needed all the same: adjacent literals are joined as they stand, and "operator"
// directly followed by "private" would become one word that matches nothing. A word listed twice,
// as "catch" is for Swift, is stored once.
QSet<QString> ruleWords(const char* text)
{
    QSet<QString> out;
    for (const QString& word : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts))
        out.insert(word);
    return out;
}

// For strings whose closer is the same text as their opener, which holds for all the string forms
// listed here.
RuleDelimiter ruleDelimiter(const char16_t* quote, bool multiline)
{
    return { quote, quote, multiline };
}

// Without nesting the first closer ends the comment, however many openers stood before it; with
// nesting each inner opener needs a closer of its own. The choice decides whether code after an
// inner closer is still coloured as comment.
const RuleBlock slashStar { u"/*", u"*/", false };
const RuleBlock nestedSlashStar { u"/*", u"*/", true };

// Both forms end at a line feed, so an unclosed quote colours no more than the rest of its line.
std::vector<RuleDelimiter> cStrings()
{
    return { ruleDelimiter(u"\"", false), ruleDelimiter(u"'", false) };
}

// The triple forms must stay in front, because the scanner takes the first opener that matches.
// With the single quote first, """a""" would be read as the empty string "", then "a", then
// another "", and a text spanning lines would lose its colour at the first line feed.
std::vector<RuleDelimiter> tripleThenSingleQuotes()
{
    return { ruleDelimiter(u"\"\"\"", true), ruleDelimiter(u"'''", true), ruleDelimiter(u"\"", false), ruleDelimiter(u"'", false) };
}

// Any, Self and other capitalised language words are listed as keywords, which are looked up
// before the upper-case rule; left out, they would be coloured as types. The prefixes take a whole
// name with them, so "#if" is one attribute and its "if" is never looked up as a keyword.
LanguageRules makeSwift()
{
    LanguageRules r;
    r.lineComments = { u"//" };
    r.blockComments = { nestedSlashStar };
    r.strings = { ruleDelimiter(u"\"\"\"", true), ruleDelimiter(u"\"", false) };
    r.keywords = ruleWords(
        "associatedtype class deinit enum extension fileprivate func import init inout internal let open operator "
        "private precedencegroup protocol public rethrows static struct subscript typealias var actor macro "
        "borrowing consuming break case catch continue default defer do else fallthrough for guard if in repeat "
        "return throw switch where while as Any catch is super self Self throws try async await some any lazy weak "
        "unowned override final required convenience mutating nonmutating indirect dynamic optional infix postfix "
        "prefix didSet willSet get set package nonisolated isolated distributed each sending");
    r.constants = ruleWords("true false nil");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"@#";
    r.functions = true;
    return r;
}

// A backtick string runs over line feeds to the next unescaped backtick, and a "${...}" inside it
// stays part of that one string. NaN and Infinity are listed as constants because the upper-case
// rule would otherwise make them types.
LanguageRules makeJavaScript()
{
    LanguageRules r;
    r.lineComments = { u"//" };
    r.blockComments = { slashStar };
    r.strings = { ruleDelimiter(u"`", true), ruleDelimiter(u"\"", false), ruleDelimiter(u"'", false) };
    r.keywords = ruleWords("break case catch class const continue debugger default delete do else export extends "
                       "finally for function if import in instanceof let new return super switch this throw try "
                       "typeof var void while with yield async await static get set of from as");
    r.constants = ruleWords("true false null undefined NaN Infinity");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"@";
    r.functions = true;
    return r;
}

// Starts from a full copy, so a change to the JavaScript comments, strings, prefixes or words
// reaches TypeScript too. The words here are only the additions; one already present is harmless.
LanguageRules makeTypeScript(const LanguageRules& javascript)
{
    LanguageRules r = javascript;
    r.keywords.unite(ruleWords("abstract accessor any asserts bigint boolean declare enum implements infer interface is "
                           "keyof namespace never number object override private protected public readonly require "
                           "satisfies string symbol type unique unknown"));
    return r;
}

// There is no block comment form: a triple-quoted docstring is coloured as a string. The keyword
// lookup knows no context, so match, case, self and cls have the keyword colour wherever they
// stand as whole words.
LanguageRules makePython()
{
    LanguageRules r;
    r.lineComments = { u"#" };
    r.strings = tripleThenSingleQuotes();
    r.keywords = ruleWords("and as assert async await break class continue def del elif else except finally for from "
                       "global if import in is lambda nonlocal not or pass raise return try while with yield match "
                       "case self cls");
    r.constants = ruleWords("True False None");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"@";
    r.functions = true;
    return r;
}

// With "@" and "$" as prefixes, "@name" and "$stdout" are attributes. In "@@name" the first "@"
// has no name right after it and is passed over, then "@name" is taken as the attribute.
LanguageRules makeRuby()
{
    LanguageRules r;
    r.lineComments = { u"#" };
    r.blockComments = { { u"=begin", u"=end", false } };
    r.strings = cStrings();
    r.keywords = ruleWords("alias and begin break case class def defined? do else elsif end ensure for if in module "
                       "next not or redo rescue retry return self super then undef unless until when while yield "
                       "require require_relative attr_accessor attr_reader attr_writer private public protected "
                       "lambda proc");
    r.constants = ruleWords("true false nil");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"@$";
    r.functions = true;
    return r;
}

// The built-in types are keywords, so the conversion "int(x)" shows a keyword and not a function.
// An exported name is a type only when no "(" follows: the call test comes first, which makes
// "Println(" a function.
LanguageRules makeGo()
{
    LanguageRules r;
    r.lineComments = { u"//" };
    r.blockComments = { slashStar };
    r.strings = { ruleDelimiter(u"`", true), ruleDelimiter(u"\"", false), ruleDelimiter(u"'", false) };
    r.keywords = ruleWords("break case chan const continue default defer else fallthrough for func go goto if import "
                       "interface map package range return select struct switch type var bool byte complex64 "
                       "complex128 error float32 float64 int int8 int16 int32 int64 rune string uint uint8 uint16 "
                       "uint32 uint64 uintptr any");
    r.constants = ruleWords("true false nil iota");
    r.upperCaseIsType = true;
    r.functions = true;
    return r;
}

// The double-quoted form is multiline here, unlike in cStrings, so a string goes on past a line
// feed until its closer. Some, Ok and Err are constants, and constants are looked up before the
// call test: "Some(x)" gets the constant's colour, not the function's.
LanguageRules makeRust()
{
    LanguageRules r;
    r.lineComments = { u"//" };
    r.blockComments = { nestedSlashStar };
    r.strings = { ruleDelimiter(u"\"", true), ruleDelimiter(u"'", false) };
    r.keywords = ruleWords("as async await break const continue crate dyn else enum extern fn for if impl in let loop "
                       "match mod move mut pub ref return self Self static struct super trait type unsafe use "
                       "where while union macro_rules");
    r.constants = ruleWords("true false None Some Ok Err");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"#";
    r.functions = true;
    return r;
}

// One set serves C, C++ and Objective-C, so a word of one of them, such as "class" or "id", is a
// keyword in the others too. "#include" and "@interface" are each taken whole as an attribute; the
// bare word "interface" is a keyword.
LanguageRules makeCFamily()
{
    LanguageRules r;
    r.lineComments = { u"//" };
    r.blockComments = { slashStar };
    r.strings = cStrings();
    r.keywords = ruleWords(
        "alignas alignof auto bool break case catch char class concept const consteval constexpr continue decltype "
        "default delete do double dynamic_cast else enum explicit export extern float for friend goto if inline int "
        "long mutable namespace new noexcept nullptr operator private protected public register reinterpret_cast "
        "return short signed sizeof static static_cast struct switch template this thread_local throw try typedef "
        "typeid typename union unsigned using virtual void volatile while id instancetype interface implementation "
        "property synthesize");
    r.constants = ruleWords("true false NULL nil YES NO");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"#@";
    r.functions = true;
    return r;
}

// The triple quote opens a text block that may span lines and has to stay ahead of the plain
// double quote.
LanguageRules makeJava()
{
    LanguageRules r;
    r.lineComments = { u"//" };
    r.blockComments = { slashStar };
    r.strings = { ruleDelimiter(u"\"\"\"", true), ruleDelimiter(u"\"", false), ruleDelimiter(u"'", false) };
    r.keywords = ruleWords("abstract assert boolean break byte case catch char class const continue default do double "
                       "else enum extends final finally float for goto if implements import instanceof int "
                       "interface long native new package private protected public return short static strictfp "
                       "super switch synchronized this throw throws transient try var void volatile while record "
                       "sealed permits yield");
    r.constants = ruleWords("true false null");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"@";
    r.functions = true;
    return r;
}

// Same string forms as Java, but block comments nest. Words that are special only in some
// positions, such as data, file, get and set, are coloured as keywords everywhere, also when they
// name a variable.
LanguageRules makeKotlin()
{
    LanguageRules r;
    r.lineComments = { u"//" };
    r.blockComments = { nestedSlashStar };
    r.strings = { ruleDelimiter(u"\"\"\"", true), ruleDelimiter(u"\"", false), ruleDelimiter(u"'", false) };
    r.keywords = ruleWords(
        "abstract actual annotation as break by catch class companion const constructor continue crossinline data "
        "delegate do dynamic else enum expect external field file final finally for fun get if import in infix init "
        "inline inner interface internal is lateinit noinline object open operator out override package param "
        "private property protected public receiver reified return sealed set setparam super suspend tailrec this "
        "throw try typealias typeof val var vararg when where while");
    r.constants = ruleWords("true false null");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"@";
    r.functions = true;
    return r;
}

// "$" is also a valid first character of a word for the scanner, but the prefix test runs before
// the word test, so "$name" is an attribute. Without "$" among the prefixes it would be an
// ordinary word. The constants are listed in both cases because the lookup is case-sensitive.
LanguageRules makePhp()
{
    LanguageRules r;
    r.lineComments = { u"//", u"#" };
    r.blockComments = { slashStar };
    r.strings = cStrings();
    r.keywords = ruleWords(
        "abstract and array as break callable case catch class clone const continue declare default do echo else "
        "elseif empty enddeclare endfor endforeach endif endswitch endwhile enum extends final finally fn for "
        "foreach function global goto if implements include include_once instanceof insteadof interface isset list "
        "match namespace new or print private protected public readonly require require_once return static switch "
        "throw trait try unset use var while xor yield");
    r.constants = ruleWords("true false null TRUE FALSE NULL");
    r.upperCaseIsType = true;
    r.attributePrefixes = u"$@";
    r.functions = true;
    return r;
}

// Both quotes may span lines. Outside strings "$HOME" is an attribute as a whole, while for "${"
// and "$(" only those two characters are, and what follows is scanned as ordinary code. Inside
// quotes nothing is picked out: the string is one token.
LanguageRules makeShell()
{
    LanguageRules r;
    r.lineComments = { u"#" };
    r.strings = { ruleDelimiter(u"\"", true), ruleDelimiter(u"'", true) };
    r.keywords = ruleWords("if then elif else fi for while until do done case esac function return in select time "
                       "coproc break continue local export readonly declare typeset unset shift source alias eval "
                       "exec trap set echo cd exit");
    r.attributePrefixes = u"$";
    r.functions = true;
    return r;
}

// Comments are accepted as well, for JSON files that carry them. With propertyKeys on, the "a" in
// {"a": "b"} is coloured as a type and the "b" as a string.
LanguageRules makeJson()
{
    LanguageRules r;
    r.lineComments = { u"//" };
    r.blockComments = { slashStar };
    r.strings = { ruleDelimiter(u"\"", false) };
    r.constants = ruleWords("true false null");
    r.propertyKeys = true;
    return r;
}

// A bare word before a colon is a key and coloured as a type. Constants are looked up first,
// though, so a key spelled like one, such as "on:", keeps the constant's colour.
LanguageRules makeYaml()
{
    LanguageRules r;
    r.lineComments = { u"#" };
    r.strings = cStrings();
    r.constants = ruleWords("true false null yes no on off ~");
    r.propertyKeys = true;
    return r;
}

LanguageRules makeToml()
{
    LanguageRules r;
    r.lineComments = { u"#" };
    r.strings = tripleThenSingleQuotes();
    r.constants = ruleWords("true false");
    r.propertyKeys = true;
    return r;
}

LanguageRules makeCss()
{
    LanguageRules r;
    r.blockComments = { slashStar };
    r.strings = cStrings();
    r.keywords = ruleWords("important from to and or not only screen print all");
    r.attributePrefixes = u"@$#";
    r.functions = true;
    r.propertyKeys = true;
    return r;
}

LanguageRules makeSql()
{
    LanguageRules r;
    r.lineComments = { u"--" };
    r.blockComments = { slashStar };
    r.strings = cStrings();
    const char* upper
        = "ADD ALL ALTER AND ANY AS ASC BEGIN BETWEEN BY CASE CHECK COLUMN COMMIT CONSTRAINT CREATE CROSS DATABASE "
          "DEFAULT DELETE DESC DISTINCT DROP ELSE END EXCEPT EXISTS FOREIGN FROM FULL GROUP HAVING IF IN INDEX INNER "
          "INSERT INTERSECT INTO IS JOIN KEY LEFT LIKE LIMIT NOT ON OR ORDER OUTER PRIMARY REFERENCES RETURNING RIGHT "
          "ROLLBACK SELECT SET TABLE THEN TRANSACTION UNION UNIQUE UPDATE VALUES VIEW WHEN WHERE WITH";
    r.keywords = ruleWords(upper);
    // Keyword lookup is case-sensitive, so each word goes in twice: SELECT and select match, a
    // mixed "Select" does not. The loop walks a second set made from the same list, because
    // inserting into the set being iterated could invalidate the iteration.
    for (const QString& word : ruleWords(upper))
        r.keywords.insert(word.toLower());
    r.constants = ruleWords("NULL TRUE FALSE null true false");
    r.functions = true;
    return r;
}

// Markdown, markup and plain text are never scanned with rules.
LanguageRules makeNone()
{
    LanguageRules r;
    r.functions = true;
    return r;
}

} // namespace

// The returned reference stays valid until the program's statics are destroyed, and callers may
// share it between threads: the language guarantees that each static is initialised once, even
// when first calls race, and the sets are const afterwards.
const LanguageRules& LanguageRules::rules(CodeLanguage language)
{
    static const LanguageRules swift = makeSwift();
    static const LanguageRules javascript = makeJavaScript();
    // Statics are initialised in the order they are declared, so this line has to stay below the
    // JavaScript one it copies.
    static const LanguageRules typescript = makeTypeScript(javascript);
    static const LanguageRules python = makePython();
    static const LanguageRules ruby = makeRuby();
    static const LanguageRules go = makeGo();
    static const LanguageRules rust = makeRust();
    static const LanguageRules cFamily = makeCFamily();
    static const LanguageRules java = makeJava();
    static const LanguageRules kotlin = makeKotlin();
    static const LanguageRules php = makePhp();
    static const LanguageRules shell = makeShell();
    static const LanguageRules json = makeJson();
    static const LanguageRules yaml = makeYaml();
    static const LanguageRules toml = makeToml();
    static const LanguageRules css = makeCss();
    static const LanguageRules sql = makeSql();
    static const LanguageRules none = makeNone();
    // There is no default label, so a compiler that warns about unhandled enumerators reports a
    // language added without a case. Until it has one, it gets the empty set below.
    switch (language) {
    case CodeLanguage::swift:
        return swift;
    case CodeLanguage::javascript:
        return javascript;
    case CodeLanguage::typescript:
        return typescript;
    case CodeLanguage::python:
        return python;
    case CodeLanguage::ruby:
        return ruby;
    case CodeLanguage::go:
        return go;
    case CodeLanguage::rust:
        return rust;
    case CodeLanguage::c:
    case CodeLanguage::cpp:
    case CodeLanguage::objc:
        return cFamily;
    case CodeLanguage::java:
        return java;
    case CodeLanguage::kotlin:
        return kotlin;
    case CodeLanguage::php:
        return php;
    case CodeLanguage::shell:
    case CodeLanguage::makefile:
        return shell;
    case CodeLanguage::json:
        return json;
    case CodeLanguage::yaml:
        return yaml;
    case CodeLanguage::toml:
        return toml;
    case CodeLanguage::css:
        return css;
    case CodeLanguage::sql:
        return sql;
    case CodeLanguage::markdown:
    case CodeLanguage::markup:
    case CodeLanguage::plain:
        break;
    }
    return none;
}

} // namespace mirovanti
