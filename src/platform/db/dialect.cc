/*
 * Turns a statement written with host variables, SYSDATE and WORKFLOW_TYPE(...) into text for
 * SQLite or PostgreSQL. esql_translate picks the path by the first keyword: a BEGIN block is only
 * cut into pieces and its variable names collected, while other statements go through
 * translate_plain in one pass from left to right. Both paths step over comments and quoted texts
 * with the same helpers, so a colon or semicolon inside them has no meaning. Trouble is reported
 * in the error field, which callers must test before they use the rest.
 */
#include "platform/db/dialect.h"

#include <cctype>

namespace {

bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string &s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// End (one past) of a quoted text starting at i (quote char q, doubled to escape).
std::size_t skip_quoted(const std::string &t, std::size_t i, char q) {
  for (std::size_t j = i + 1; j < t.size(); ++j) {
    if (t[j] != q) continue;
    if (j + 1 < t.size() && t[j + 1] == q) { ++j; continue; }
    return j + 1;
  }
  return t.size();
}

// End of a comment starting at i, or i when none starts there.
std::size_t skip_comment(const std::string &t, std::size_t i) {
  if (t.compare(i, 2, "--") == 0) {
    std::size_t e = t.find('\n', i);
    return e == std::string::npos ? t.size() : e + 1;
  }
  if (t.compare(i, 2, "/*") == 0) {
    std::size_t e = t.find("*/", i + 2);
    return e == std::string::npos ? t.size() : e + 2;
  }
  return i;
}

std::size_t skip_space(const std::string &t, std::size_t i) {
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

// A placeholder starts at i: ':' then a name, not "::" and not ":=".
bool placeholder_at(const std::string &t, std::size_t i) {
  // In "x::int" the first colon is followed by a colon and the second is preceded by one, so
  // neither starts a name. In "a := 1" the '=' is no name character.
  return t[i] == ':' && i + 1 < t.size() && ident_char(t[i + 1]) && (i == 0 || t[i - 1] != ':');
}

std::size_t ident_end(const std::string &t, std::size_t i) {
  while (i < t.size() && ident_char(t[i])) ++i;
  return i;
}

// Blanks, comments and opening parentheses are passed over, so "(select 1)" gives SELECT. A text
// that does not go on with a word gives "".
std::string first_keyword(const std::string &t) {
  std::size_t i = 0;
  for (;;) {
    i = skip_space(t, i);
    std::size_t c = i < t.size() ? skip_comment(t, i) : i;
    if (c != i) { i = c; continue; }
    if (i < t.size() && t[i] == '(') { ++i; continue; }
    break;
  }
  if (i >= t.size() || !ident_start(t[i])) return "";
  return upper(t.substr(i, ident_end(t, i) - i));
}

std::string sysdate(esql_dialect d, const std::string &days) {
  if (d == ESQL_SQLITE) {
    if (days.empty()) return "datetime('now','localtime')";
    // days carries its sign: "+1" makes the modifier '+1 days'.
    return "datetime('now','localtime','" + days + " days')";
  }
  // Second precision like the original's DATE; the statement's own start time,
  // so SYSDATE and SYSDATE+1 of one statement are exactly one day apart.
  std::string now = "CAST(date_trunc('second', statement_timestamp()) AS timestamp(0))";
  if (days.empty()) return now;
  // The sign and the number are taken apart: "-7" gives now - 7 * INTERVAL '1 day'.
  return "(" + now + " " + days.substr(0, 1) + " " + days.substr(1) + " * INTERVAL '1 day')";
}

std::string workflow_type(esql_dialect d, const std::vector<std::string> &a) {
  if (d == ESQL_PG)
    return "CAST(ROW(CAST(" + a[0] + " AS integer), CAST(" + a[1] + " AS integer), CAST(" + a[2] +
           " AS integer)) AS workflow_type)";
  // The composite's text form, as PostgreSQL shows the column.
  std::string s = "('(' || ";
  for (std::size_t k = 0; k < 3; ++k) {
    if (k) s += " || ',' || ";
    // A NULL part becomes the empty text, since || with a NULL would make the whole value NULL: 3,
    // NULL, 1 gives (3,,1).
    s += "coalesce(CAST(" + a[k] + " AS INTEGER), '')";
  }
  return s + " || ')')";
}

// One WORKFLOW_TYPE( that is still open. The offsets point into the output, not the source, so the
// arguments are already translated when they are cut out.
struct ctor_t {
  std::size_t out_start;
  int depth;
  std::vector<std::size_t> commas;
};

void translate_plain(const std::string &t, esql_dialect d, esql_stmt &st) {
  std::string out;
  out.reserve(t.size() + 16);
  int depth = 0, n_in = 0;
  bool into_mode = false;
  std::vector<ctor_t> ctors;
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    std::size_t e = skip_comment(t, i);
    if (e != i) {
      out.append(t, i, e - i);
      i = e;
      continue;
    }
    if (into_mode) {
      // Blanks, commas and names of the list are left out of the output: "SELECT a INTO :x, :y
      // FROM t" becomes "SELECT a FROM t", with x and y marked as into.
      if (std::isspace(static_cast<unsigned char>(c)) || c == ',') { ++i; continue; }
      if (placeholder_at(t, i)) {
        std::size_t ne = ident_end(t, i + 1);
        st.ph.push_back({t.substr(i + 1, ne - i - 1), true});
        ++st.n_into;
        i = ne;
        if (placeholder_at(t, i)) i = ident_end(t, i + 1);  // indicator
        continue;
      }
      if (ident_start(c) && upper(t.substr(i, ident_end(t, i) - i)) == "FROM") {
        into_mode = false;
        if (!out.empty() && !std::isspace(static_cast<unsigned char>(out.back()))) out += ' ';
        continue;  // FROM itself is copied below
      }
      st.error = "the INTO list may hold only host variables";
      return;
    }
    if (c == '\'') {
      e = skip_quoted(t, i, '\'');
      if (e - i == 2) out += "NULL";  // '' is NULL
      else out.append(t, i, e - i);
      i = e;
      continue;
    }
    if (c == '"') {
      e = skip_quoted(t, i, '"');
      out.append(t, i, e - i);
      i = e;
      continue;
    }
    if (placeholder_at(t, i)) {
      std::size_t ne = ident_end(t, i + 1);
      st.ph.push_back({t.substr(i + 1, ne - i - 1), false});
      // Each occurrence gets its own number, even for a repeated name: ":a, :b, :a" becomes ":h1,
      // :h2, :h3", and the caller passes three values. An indicator written right after the name
      // gets no number.
      out += ":h" + std::to_string(++n_in);
      i = ne;
      if (placeholder_at(t, i)) i = ident_end(t, i + 1);  // indicator
      continue;
    }
    if (ident_start(c)) {
      e = ident_end(t, i);
      std::string w = upper(t.substr(i, e - i));
      // Only an INTO outside parentheses in a query starts a variable list; the one of INSERT INTO
      // is copied like other words.
      if (w == "INTO" && depth == 0 && ctors.empty() && st.kind == esql_stmt::READ) {
        into_mode = true;
        i = e;
        continue;
      }
      if (w == "SYSDATE") {
        std::string days;
        std::size_t j = skip_space(t, e);
        // A sign is taken in only when a number follows: "SYSDATE + 1" gives days "+1". In
        // "SYSDATE - x" e stays behind the word, and the rest is copied as ordinary text.
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) {
          std::size_t k = skip_space(t, j + 1), n = k;
          while (n < t.size() && (std::isdigit(static_cast<unsigned char>(t[n])) || t[n] == '.')) ++n;
          if (n > k) {
            days = std::string(1, t[j]) + t.substr(k, n - k);
            e = n;
          }
        }
        out += sysdate(d, days);
        i = e;
        continue;
      }
      if (w == "WORKFLOW_TYPE") {
        std::size_t j = skip_space(t, e);
        // Without a parenthesis the word is copied unchanged. With one, neither the word nor the
        // parenthesis reaches the output.
        if (j < t.size() && t[j] == '(') {
          ++depth;
          ctors.push_back({out.size(), depth, {}});
          i = j + 1;
          continue;
        }
      }
      out.append(t, i, e - i);
      i = e;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ',' && !ctors.empty() && ctors.back().depth == depth) {
      // The comma is noted by its place and not copied. Commas of a function call inside an
      // argument lie deeper and are copied.
      ctors.back().commas.push_back(out.size());
      ++i;
      continue;
    } else if (c == ')') {
      if (!ctors.empty() && ctors.back().depth == depth) {
        ctor_t k = ctors.back();
        ctors.pop_back();
        std::vector<std::string> args;
        // For WORKFLOW_TYPE(:a, 1, f(2, 3)) the output since out_start is ":h1 1 f(2, 3)" with
        // commas noted at 3 and 5, which gives ":h1", "1" and "f(2, 3)".
        std::size_t from = k.out_start;
        for (std::size_t p : k.commas) {
          args.push_back(trim(out.substr(from, p - from)));
          from = p;
        }
        args.push_back(trim(out.substr(from)));
        if (args.size() != 3) {
          st.error = "WORKFLOW_TYPE takes three values: type, instance, partition";
          return;
        }
        // The finished expression takes the place of the raw arguments. Offsets kept by an
        // enclosing constructor lie before out_start, so they stay valid.
        out.resize(k.out_start);
        out += workflow_type(d, args);
        --depth;
        ++i;
        continue;
      }
      --depth;
    }
    out += c;
    ++i;
  }
  if (into_mode) st.error = "INTO without FROM";
  else if (!ctors.empty()) st.error = "WORKFLOW_TYPE( without its )";
  st.sql = out;
}

void translate_block(const std::string &t, esql_stmt &st) {
  std::size_t i = skip_space(t, 0);
  std::string body = t.substr(ident_end(t, i));  // after BEGIN
  // The pieces keep the source form, host variables included. Whoever runs the block translates
  // each piece when its turn comes.
  st.pieces = esql_split(body);
  // "BEGIN a; b; END;" is split into a, b and END; the last one is only a marker and is dropped.
  if (st.pieces.empty() || upper(st.pieces.back()) != "END") {
    st.error = "a block must end with END ;";
    return;
  }
  st.pieces.pop_back();
  for (i = 0; i < body.size();) {
    char c = body[i];
    std::size_t e = skip_comment(body, i);
    if (e != i) { i = e; continue; }
    if (c == '\'' || c == '"') { i = skip_quoted(body, i, c); continue; }
    if (placeholder_at(body, i)) {
      e = ident_end(body, i + 1);
      std::string n = body.substr(i + 1, e - i - 1);
      bool seen = false;
      // A name counts once here, unlike in translate_plain: a block with :a, :b and :a again takes
      // two variables.
      for (const std::string &m : st.names) seen = seen || m == n;
      if (!seen) st.names.push_back(n);
      i = e;
      if (placeholder_at(body, i)) i = ident_end(body, i + 1);  // indicator
      continue;
    }
    ++i;
  }
}

}  // namespace

esql_stmt esql_translate(const std::string &text, esql_dialect d) {
  esql_stmt st;
  std::string kw = first_keyword(text);
  if (kw == "BEGIN") {
    st.kind = esql_stmt::BLOCK;
    translate_block(text, st);
    return st;
  }
  if (kw == "DECLARE") {
    st.kind = esql_stmt::BLOCK;
    st.error = "blocks with declarations are not supported";
    return st;
  }
  // Whatever is not a query counts as writing, CREATE TABLE included, so it runs inside a
  // transaction.
  st.kind = (kw == "SELECT" || kw == "WITH") ? esql_stmt::READ : esql_stmt::WRITE;
  st.dml = kw == "INSERT" || kw == "UPDATE" || kw == "DELETE";
  translate_plain(text, d, st);
  return st;
}

// Nothing but blanks and comments.
static bool is_empty_statement(const std::string &p) {
  std::size_t i = 0;
  for (;;) {
    i = skip_space(p, i);
    if (i >= p.size()) return true;
    std::size_t e = skip_comment(p, i);
    if (e == i) return false;
    i = e;
  }
}

std::vector<std::string> esql_split(const std::string &t) {
  std::vector<std::string> pieces;
  std::size_t start = 0, i = 0;
  while (i < t.size()) {
    char c = t[i];
    std::size_t e = skip_comment(t, i);
    if (e != i) { i = e; continue; }
    if (c == '\'' || c == '"') { i = skip_quoted(t, i, c); continue; }
    if (c == '$') {  // $tag$ ... $tag$
      std::size_t j = i + 1;
      while (j < t.size() && (std::isalnum(static_cast<unsigned char>(t[j])) || t[j] == '_')) ++j;
      // The tag runs from one dollar sign to the next, as in "$$" or "$fn$". A dollar sign after a
      // name character belongs to that name and opens no text.
      if (j < t.size() && t[j] == '$' && (i == 0 || !ident_char(t[i - 1]))) {
        std::string tag = t.substr(i, j - i + 1);
        std::size_t close = t.find(tag, j + 1);
        // Without a closing tag the rest of the text stays in one piece.
        i = close == std::string::npos ? t.size() : close + tag.size();
        continue;
      }
    }
    if (c == ';') {
      std::string p = trim(t.substr(start, i - start));
      if (!is_empty_statement(p)) pieces.push_back(p);
      start = i + 1;
    }
    ++i;
  }
  // The last statement needs no semicolon.
  std::string p = trim(t.substr(start));
  if (!is_empty_statement(p)) pieces.push_back(p);
  return pieces;
}
