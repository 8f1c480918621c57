/*
 * Turns formula text into BIFF8 expression bytes in stages. DoCompile sets the argument separator
 * and the two operator lists, then has TRPNParser cut the text. As each token is cut, a callback
 * into ClassifyToken gives it its kind, priority and resolved reference, because the reordering
 * into postfix that follows depends on them. Once subtree sizes and the reference class are
 * marked, DoCompile checks that the list forms one expression, has TokenBytes fill in the bytes of
 * each token and joins them. The separator, the text encoding flag and the scope sheet are shared
 * state that must be set before the text is cut.
 */
#include "workbook/formulas/compiler.h"

#include <algorithm>
#include <cmath>

#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"
#include "platform/base/text.h"
#include "workbook/common/errors.h"
#include "workbook/common/library_settings.h"
#include "workbook/common/strings.h"
#include "workbook/records/byte_reader.h"

namespace xls {

namespace {

// DoCompile adds the argument separator to this list, and takes ":" out of the copy used for
// cutting, so that A1:B2 stays a single operand.
const char* const kOperators[] = {"(", ")", "+", "-", "*", "/", "^", "%", "<", "<=", "=", ">=", ">", "<>", "&", ":"};

// Error constants, as formulas write them.
const std::pair<const char*, std::uint8_t> kErrors[] = {
    {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
    {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},
};

// The length of the error constant at `at`, or 0.
std::size_t ErrorConstantAt(std::string_view s, std::size_t at) {
    // The constants do not begin with one another, so the first match is the only one and the
    // order of the table does not matter.
    for (const auto& [text, code] : kErrors) {
        std::string_view e(text);
        // The caller passes an index inside the text, so this subtraction cannot wrap around.
        if (s.size() - at < e.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < e.size() && same; ++k) {
            char c = s[at + k];
            // The table is in capitals, so #n/a in the text matches as well.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            same = c == e[k];
        }
        if (same) return e.size();
    }
    return 0;
}

// A sign ranks above "%" and "^": -2% becomes 2, sign, "%", that is (-2)%. As "%" in turn ranks
// above "^", 2^3% takes the percent of 3 alone.
constexpr int kUnaryPriority = 60;
constexpr int kPercentPriority = 58;

// Changes only ASCII letters. Bytes above 0x7F, from the code page or UTF-8, stay as they are, and
// so does the length.
std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// The first character is enough: "<", "<=" and "<>" share priority 35. "(" ranks below the
// operators that ToPostfix compares with it, so their popping loops stop at an open parenthesis
// without testing for it.
int PriorityOf(char first) {
    switch (first) {
        case '(': return 20;
        case ')': return 30;
        case '<': case '=': case '>': return 35;
        case ':': return 36;
        case '&': case '+': case '-': return 40;
        case '*': return 45;
        case '/': return 50;
        case '^': return 55;
        case '%': return kPercentPriority;
        default: return 0;
    }
}

// "12E", "1.5e": the mantissa and exponent letter of a number whose exponent
// sign comes next, so that 1E-6 stays one token.
bool IsExponentStart(std::string_view raw) {
    std::string t = plat::Trim(raw);
    if (t.size() < 2 || (t.back() != 'E' && t.back() != 'e')) return false;
    bool digit = false, separator = false;
    // The loop stops before the last character, the exponent letter already checked. A name or
    // cell such as A1E fails at its first letter, so the sign after it remains an operator.
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == plat::DecimalSeparator() && !separator) {
            // A second decimal separator makes the text no number, so it fails the test above and
            // ends in the refusal below.
            separator = true;
        } else {
            return false;
        }
    }
    return digit;
}

// Count holds separators, so SUM(A1,B1) has Count 1 and two arguments. HasArgs tells NOW() from
// ABS(A1): both have Count 0, but they take zero and one argument.
int FunctionArgCount(const TToken& t) { return t.HasArgs ? t.Count + 1 : 0; }

// Operands a postfix token takes from the expression stack.
int Arity(const TToken& t) {
    if (t.Kind == tkFunction) return FunctionArgCount(t);
    // A kept parenthesis wraps one finished expression, so it counts as an operator of one
    // operand. Count is 1 for signs and "%" and 0 for binary operators.
    if (t.Kind == tkOperator) return (t.IsParen || t.Count == 1) ? 1 : 2;
    return 0;
}

}  // namespace

// ---- TRPNParser ------------------------------------------------------------

void TRPNParser::Clear() {
    infix_.clear();
    postfix_.clear();
}

bool TRPNParser::IsOperator(std::string_view s) const {
    return std::find(operators_->begin(), operators_->end(), s) != operators_->end();
}

// True for one-character operators only. The second character of "<=" or "<>" is picked up by the
// lookahead in Tokenize.
bool TRPNParser::IsOperatorChar(char c) const { return IsOperator(std::string_view(&c, 1)); }

// The operator list is kept by pointer, not copied, so it must outlive the cutting. The three
// steps depend on each other in this order: ToPostfix needs the kinds that OnToken sets, and
// ComputeSubtrees needs the finished postfix list.
void TRPNParser::Parse(std::string_view text, const std::vector<std::string>& tokenizerOperators, char quote,
                       char separator) {
    Clear();
    text_ = std::string(text);
    operators_ = &tokenizerOperators;
    quote_ = quote;
    separator_ = separator;
    Tokenize();
    ToPostfix();
    ComputeSubtrees();
}

// Empties the collected text in any case and adds no token when it is blank, so callers may flush
// without checking first. The token joins the infix list before OnToken sees it, and an exception
// from the callback ends the whole parse.
void TRPNParser::Emit(std::string& current, bool unary) {
    std::string t = plat::Trim(current);
    current.clear();
    if (t.empty()) return;
    auto token = std::make_unique<TToken>();
    token->Text = std::move(t);
    token->Count = unary ? 1 : 0;
    token->BeforeParen = beforeParen_;
    infix_.push_back(std::move(token));
    if (OnToken) OnToken(*infix_.back());
}

void TRPNParser::Tokenize() {
    const std::string& s = text_;
    std::string cur;
    // Inside a string or a quoted sheet name, operator characters are plain text. Each kind of
    // quote is ignored inside the other, so an apostrophe in a string opens no sheet name.
    bool inString = false, inSheet = false;
    const std::string sep(1, separator_);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool quoted = inString || inSheet;
        if (!quoted && (c == '+' || c == '-') && IsExponentStart(cur)) {
            cur += c;
            continue;
        }
        // Constants such as #N/A and #DIV/0! contain a "/" that would otherwise split them. The
        // test holds only where no operand has begun, so the "#" in Sheet1!#REF! stays part of
        // that operand.
        if (!quoted && c == '#' && plat::Trim(cur).empty()) {
            if (const std::size_t n = ErrorConstantAt(s, i); n > 0) {
                Emit(cur, false);
                cur = s.substr(i, n);
                Emit(cur, false);
                // The loop itself steps over the last character of the constant.
                i += n - 1;
                continue;
            }
        }
        if (quoted || !IsOperatorChar(c)) {
            if (c == quote_) {
                cur += c;
                if (!inSheet) {
                    if (inString) {
                        if (i + 1 < s.size() && s[i + 1] == quote_) {
                            // A doubled quote inside a string constant is one quote character.
                            cur += c;
                            // Both quote characters stay in the token text here. TokenBytes folds
                            // them into one when it writes the string.
                            ++i;
                            continue;
                        }
                        // The closing quote ends the operand at once, so two strings side by side
                        // become two operands, which the depth check in DoCompile refuses.
                        Emit(cur, false);
                    }
                    inString = !inString;
                }
            } else if (c == '\'') {
                cur += c;
                // A doubled apostrophe inside a sheet name switches the state off and on again, so
                // it needs no case of its own.
                if (!inString) inSheet = !inSheet;
            } else if (c == ':' && !quoted && plat::Trim(cur).empty()) {
                // With nothing collected, as after the ")" in (A1):(B1), the colon is an operator
                // between two expressions. In A1:B2 text has been collected, so the colon joins
                // the operand below.
                cur = ":";
                Emit(cur, false);
            } else {
                cur += c;
            }
            continue;
        }
        // Set only while the text in front of "(" is emitted, so that ClassifyToken can tell a
        // call of T from a name T.
        beforeParen_ = c == '(';
        Emit(cur, false);
        beforeParen_ = false;
        cur.assign(1, c);
        if (c == '%') {
            Emit(cur, true);  // a postfix operator of one operand
            continue;
        }
        if (i + 1 < s.size() && IsOperator(cur + s[i + 1])) {
            cur += s[i + 1];
            ++i;
        }
        // A sign is unary only at the start, after "(" or after a separator. Anywhere else it
        // counts as binary, so 2*-3 comes up short of operands and is refused later.
        if ((cur == "-" || cur == "+") &&
            (infix_.empty() || infix_.back()->Text == "(" || infix_.back()->Text == sep)) {
            Emit(cur, true);
            continue;
        }
        // In IF(A1,,2) the first separator is followed by another one: it is emitted here, and the
        // missing argument that takes its place in the buffer is emitted just below.
        if (cur == sep && i + 1 < s.size() && (s[i + 1] == ')' || s[i + 1] == separator_)) {
            Emit(cur, false);
            cur = "<MISARG>";
        }
        // An omitted first argument, IF(,1,2), is written as a missing
        // argument too, so that such a call read from a file compiles again.
        const bool omittedFirst = cur == "(" && i + 1 < s.size() && s[i + 1] == separator_;
        Emit(cur, false);
        if (omittedFirst) {
            cur = "<MISARG>";
            Emit(cur, false);
        }
    }
    Emit(cur, false);
}

// Reorders by operator priority with two stacks: one for operators and open parentheses, one for
// calls not yet closed. A call goes out after its arguments, so SUM(A1,B1) becomes A1, B1, SUM.
void TRPNParser::ToPostfix() {
    // Add-in calls: NAME(a,b) becomes <UDF>(NAME,a,b). A name of the workbook
    // itself is called the same way (a macro function; files hold such calls,
    // and their text must compile again). Built into a new list, so that many
    // calls cost linear time (inserting in place would not).
    std::vector<std::unique_ptr<TToken>> tokens;
    tokens.reserve(infix_.size());
    for (std::size_t i = 0; i < infix_.size(); ++i) {
        // The name becomes the first argument: NAME(1,2) is written as a call with three
        // arguments, and NAME() with one. The added tokens do not pass through OnToken, so their
        // kinds are set by hand.
        if (i + 1 < infix_.size() && infix_[i]->Kind == tkOperand &&
            (infix_[i]->OperandType == otExternName || infix_[i]->OperandType == otDefinedName) &&
            infix_[i + 1]->Text == "(") {
            auto udf = std::make_unique<TToken>();
            udf->Kind = tkFunction;
            udf->Text = "<UDF>";
            tokens.push_back(std::move(udf));
            tokens.push_back(std::move(infix_[i + 1]));  // "("
            tokens.push_back(std::move(infix_[i]));      // the name
            i += 1;
            // With empty parentheses no separator is added, as it would count an argument that is
            // not there.
            if (i + 1 < infix_.size() && infix_[i + 1]->Text != ")") {
                auto sep = std::make_unique<TToken>();
                sep->Kind = tkSeparator;
                sep->Text = std::string(1, separator_);
                tokens.push_back(std::move(sep));
            }
            continue;
        }
        tokens.push_back(std::move(infix_[i]));
    }
    // The pointers have all been moved out, so the list holds only nulls by now.
    infix_.clear();
    std::vector<std::unique_ptr<TToken>> ops, funcs;
    auto topFunc = [&]() -> TToken* { return funcs.empty() ? nullptr : funcs.back().get(); };
    for (auto& tp : tokens) {
        std::unique_ptr<TToken> t = std::move(tp);
        if (t->Kind == tkFunction) {
            // A nested call is an argument as well: without this, SUM(NOW()) would count none for
            // SUM.
            if (auto* f = topFunc()) f->HasArgs = true;
            t->Count = 0;
            t->Depth = 0;
            t->HasArgs = false;
            funcs.push_back(std::move(t));
        } else if (t->Kind == tkOperand) {
            postfix_.push_back(std::move(t));
            if (auto* f = topFunc()) f->HasArgs = true;
        } else if (t->Kind == tkSeparator) {
            // A separator parts the arguments of a call only directly inside its
            // parentheses: at the top level, or inside a further parenthesis such as
            // SUM((A1,B1),C1), it would silently make other arguments of the call.
            TToken* f = topFunc();
            if (f == nullptr || f->Depth != 1) throw EXLSError(xeInvalidFormula);
            ++f->Count;
            // Operators still waiting belong to the argument that ends here, so they go out before
            // the next one starts. The "(" stays for the closing parenthesis to find.
            while (!ops.empty() && ops.back()->Text != "(") {
                postfix_.push_back(std::move(ops.back()));
                ops.pop_back();
            }
        } else if (t->Text == "(") {
            ops.push_back(std::move(t));
            // Depth counts the parentheses open inside the innermost call, its own included. It
            // returns to zero exactly at the ")" that closes the call.
            if (auto* f = topFunc()) ++f->Depth;
        } else if (t->Text == ")") {
            bool opened = false;
            while (!ops.empty()) {
                std::unique_ptr<TToken> top = std::move(ops.back());
                ops.pop_back();
                if (top->Text == "(") {
                    opened = true;
                    break;
                }
                postfix_.push_back(std::move(top));
            }
            if (!opened) throw EXLSError(xeInvalidFormula);  // a ")" that closes nothing
            TToken* f = topFunc();
            // In ABS((1+2)) the first ")" lowers Depth from 2 to 1 and is kept as a parenthesis
            // token. The second lowers it to 0 and sends out the call instead.
            bool keepParen = f == nullptr || (--f->Depth) != 0;
            if (keepParen) {
                t->IsParen = true;
                postfix_.push_back(std::move(t));
            } else {
                postfix_.push_back(std::move(funcs.back()));
                funcs.pop_back();
            }
        } else if (t->Text == "%") {
            // Postfix: it takes the operand just read, after the operators that bind tighter.
            while (!ops.empty() && ops.back()->Priority >= t->Priority) {
                postfix_.push_back(std::move(ops.back()));
                ops.pop_back();
            }
            postfix_.push_back(std::move(t));
        } else {
            // Operators of equal priority also go out first, which groups from the left: 8-3-2
            // becomes 8 3 - 2 -, that is 3 and not 7.
            while (!ops.empty() && ops.back()->Priority >= t->Priority) {
                postfix_.push_back(std::move(ops.back()));
                ops.pop_back();
            }
            ops.push_back(std::move(t));
        }
    }
    // A parenthesis or a call left open is no formula: "(1" is not "(1)".
    if (!funcs.empty()) throw EXLSError(xeInvalidFormula);
    while (!ops.empty()) {
        if (ops.back()->Text == "(") throw EXLSError(xeInvalidFormula);
        postfix_.push_back(std::move(ops.back()));
        ops.pop_back();
    }
}

// In postfix order an operator stands right behind its operands, so stepping back by the size of
// each finds the one before it. For A1 B1 + 2 * the sizes are 1, 1, 3, 1, 5.
void TRPNParser::ComputeSubtrees() {
    const int n = TokenCount();
    for (int k = 0; k < n; ++k) {
        TToken& t = *postfix_[k];
        t.SubtreeSize = 1;
        int pos = k - 1;
        // The bound on pos matters because a text like 1+ reaches this point with an operand
        // missing: DoCompile refuses it only after Parse.
        for (int j = 0; j < Arity(t) && pos >= 0; ++j) {
            int size = postfix_[pos]->SubtreeSize;
            t.SubtreeSize += size;
            pos -= size;
        }
    }
    // Every token inside the operands of a range operator is of the reference class. The
    // spans [k - size + 1, k] are marked through a running count, in linear time even
    // when ranges nest.
    std::vector<int> opens(static_cast<std::size_t>(n) + 1, 0);
    for (int k = 0; k < n; ++k) {
        const TToken& t = *postfix_[k];
        if (t.Kind == tkOperator && !t.IsParen && t.Text == ":") {
            // For (A1):(B1) the five tokens end in ":" at index 4 with size 5, so the count rises
            // at 0 and falls at 5. The range operator itself is marked too.
            ++opens[static_cast<std::size_t>(std::max(0, k - t.SubtreeSize + 1))];
            --opens[static_cast<std::size_t>(k) + 1];
        }
    }
    int inside = 0;
    for (int k = 0; k < n; ++k) {
        inside += opens[static_cast<std::size_t>(k)];
        if (inside > 0) postfix_[k]->RefClass = true;
    }
}

// ---- TXLSFormulaParser -----------------------------------------------------

TXLSFormulaParser::TXLSFormulaParser(TXLSLinkTable& links) : links_(links) {
    // The callback keeps a pointer to this object, so the compiler must stay where it was
    // constructed.
    parser_.OnToken = [this](TToken& t) { ClassifyToken(t); };
}

// Resets the base cell and both flags, since an earlier CompileAt leaves relative mode switched
// on.
std::string TXLSFormulaParser::Compile(std::string_view formula) {
    baseRow_ = 0;
    baseCol_ = 0;
    relative_ = false;
    utf8_ = false;
    return DoCompile(formula);
}

std::string TXLSFormulaParser::CompileWide(std::u16string_view formula) {
    baseRow_ = 0;
    baseCol_ = 0;
    relative_ = false;
    // Operators, quotes and digits are ASCII: the text is cut into tokens as UTF-8.
    utf8_ = true;
    try {
        std::string result = DoCompile(plat::Utf16ToUtf8(formula));
        utf8_ = false;
        return result;
    } catch (...) {
        // The flag is cleared on failure as well as on success, so it stays set only while a wide
        // text is being compiled.
        utf8_ = false;
        throw;
    }
}

std::string TXLSFormulaParser::CompileAt(std::string_view formula, std::uint16_t row, std::uint8_t col) {
    baseRow_ = row;
    baseCol_ = col;
    relative_ = true;
    utf8_ = false;
    return DoCompile(formula);
}

// Gives an empty string for a blank formula or a lone "=". A failure that arrives as a
// plat::Exception is thrown on as an invalid formula carrying the text.
std::string TXLSFormulaParser::DoCompile(std::string_view formula) {
    try {
        std::string text = plat::Trim(formula);
        if (!text.empty() && text[0] == '=') text.erase(0, 1);
        // Drops the tokens of the previous formula even when this one is blank, and restarts the
        // operand count that ClassifyToken adds to during Parse.
        parser_.Clear();
        operandBytes_ = 0;
        if (plat::Trim(text).empty()) return {};
        separator_ = ArgumentSeparator();
        fullOperators_.assign(std::begin(kOperators), std::end(kOperators));
        fullOperators_.emplace_back(1, separator_);
        tokenizerOperators_.clear();
        for (const auto& op : fullOperators_)
            if (op != ":") tokenizerOperators_.push_back(op);
        parser_.Parse(text, tokenizerOperators_, '"', separator_);

        const int n = parser_.TokenCount();
        // The postfix list must form exactly one expression: texts such as
        // "1+", "SUM(1" with a dangling operator or "2*-3" would otherwise be
        // written as token strings no reader can evaluate.
        int depth = 0;
        // Each token takes its operands from the depth and leaves one result. For 1+ the depth is
        // 1 when the "+" asks for 2, and () asks for one operand with none there.
        for (int i = 0; i < n; ++i) {
            TToken& t = parser_.GetToken(i);
            int arity = Arity(t);
            if (depth < arity) throw EXLSError(xeInvalidFormula);
            depth = depth - arity + 1;
        }
        if (depth != 1) throw EXLSError(xeInvalidFormula);

        // All tokens get their bytes before any are joined, because the prefix below needs the
        // total length of a run.
        for (int i = 0; i < n; ++i) TokenBytes(parser_.GetToken(i));
        std::string out;
        int i = 0;
        while (i < n) {
            if (!parser_.GetToken(i).RefClass) {
                out += parser_.GetToken(i).Bytes;
                ++i;
                continue;
            }
            int j = i;
            std::string run;
            while (j < n && parser_.GetToken(j).RefClass) run += parser_.GetToken(j++).Bytes;
            // Reference-class tokens that are followed by others get a prefix, 0x29 and the run's
            // length in bytes. A run reaching the end of the formula is written without it.
            if (j < n) {
                PutU8(out, 0x29);
                PutU16(out, static_cast<unsigned>(run.size()));
            }
            out += run;
            i = j;
        }
        // The count kept while classifying is only a lower bound for the operands, so the real
        // length is checked here.
        if (out.size() > kMaxFormulaBytes) throw EXLSError(xeInvalidFormula);
        return out;
    } catch (const plat::Exception&) {
        throw EXLSError::WithText(xeInvalidFormula, formula);
    }
}

// The order of the tests decides what a text means. The separator comes first because the full
// operator list contains it too, and constants come before names, so TRUE is never looked up as a
// reference.
void TXLSFormulaParser::ClassifyToken(TToken& t) {
    t.RefClass = false;
    const std::string upper = UpperAscii(t.Text);
    if (t.Text == std::string(1, separator_)) {
        t.Kind = tkSeparator;
        return;
    }
    if (std::find(fullOperators_.begin(), fullOperators_.end(), upper) != fullOperators_.end()) {
        t.Kind = tkOperator;
        t.Priority = PriorityOf(t.Text[0]);
        // A sign binds tighter than any operator between two operands: -2^2 is (-2)^2.
        if (t.Count == 1 && (t.Text == "-" || t.Text == "+")) t.Priority = kUnaryPriority;
        return;
    }
    t.Kind = tkOperand;
    // Every operand takes at least one byte (a missing argument), a reference or name
    // at least five: a text with more operands than fit is refused before they are
    // resolved, which keeps the work on the link table bounded as well.
    operandBytes_ += t.Text == "<MISARG>" ? 1 : 2;
    if (operandBytes_ > kMaxFormulaBytes) throw EXLSError(xeInvalidFormula);
    // A value that is not finite is not taken as a number, and its text goes on to the tests
    // below.
    if (auto v = plat::TryStrToFloat(t.Text); v && std::isfinite(*v)) {
        t.OperandType = otNumber;
        t.Number = *v;
        return;
    }
    // The length test keeps a lone quote character from serving as both the opening and the
    // closing one.
    if (t.Text.size() >= 2 && t.Text.front() == '"' && t.Text.back() == '"') {
        t.OperandType = otString;
        return;
    }
    if (upper == "TRUE" || upper == "FALSE") {
        t.OperandType = otBoolean;
        t.Boolean = upper == "TRUE" ? 1 : 0;
        return;
    }
    if (t.Text == "<MISARG>") {
        t.OperandType = otMissingArg;
        return;
    }
    for (const auto& [text, code] : kErrors)
        if (upper == text) {
            t.OperandType = otError;
            t.Boolean = code;
            return;
        }
    // A function only where a call follows: T and N are names as well.
    if (t.BeforeParen && FindXLSFunctionByName(upper)) {
        // A name before "(" that is not in the function table falls through to the link table. If
        // it resolves to a defined or external name, ToPostfix turns it into a <UDF> call.
        t.Kind = tkFunction;
        return;
    }
    // Raises the 2 bytes counted above to 5, the size of a plain cell token: code, two row bytes,
    // column and flags.
    operandBytes_ += 3;
    if (operandBytes_ > kMaxFormulaBytes) throw EXLSError(xeInvalidFormula);
    auto link = std::make_unique<TXLSLinkParameters>();
    link->Text = utf8_ ? plat::Utf8ToUtf16(t.Text) : AnsiToWideCP(t.Text);
    link->ScopeSheet = scopeSheet_;
    if (!links_.ResolveReference(*link)) throw EXLSError(xeInvalidFormula);
    switch (link->Kind) {
        case rkCell: t.OperandType = otCell; break;
        case rkArea: t.OperandType = otArea; break;
        case rkCell3D: t.OperandType = otCell3D; break;
        case rkCell3DRange: t.OperandType = otCell3DRange; break;
        case rkArea3D: t.OperandType = otArea3D; break;
        case rkDefinedName: t.OperandType = otDefinedName; break;
        case rkExternName: t.OperandType = otExternName; break;
        case rkExternCell3D: t.OperandType = otExternCell3D; break;
        case rkExternArea3D: t.OperandType = otExternArea3D; break;
        default: throw EXLSError(xeInvalidFormula);
    }
    t.Link = std::move(link);
}

// Relies on the marks left by ToPostfix and ComputeSubtrees: IsParen, Count and RefClass decide
// which code is written for the same text.
void TXLSFormulaParser::TokenBytes(TToken& t) {
    std::string& b = t.Bytes;
    b.clear();
    if (t.Kind == tkOperator) {
        if (t.IsParen) {
            PutU8(b, 0x15);
            return;
        }
        static const std::pair<const char*, unsigned> kBinary[] = {
            {"+", 0x03}, {"-", 0x04}, {"*", 0x05}, {"/", 0x06}, {"^", 0x07}, {"&", 0x08}, {"<", 0x09}, {"<=", 0x0A},
            {"=", 0x0B}, {">=", 0x0C}, {">", 0x0D}, {"<>", 0x0E}, {":", 0x11}};
        // Signs must be tested first, since "+" and "-" also stand in the binary table under other
        // codes.
        if (t.Count == 1 && (t.Text == "+" || t.Text == "-" || t.Text == "%")) {
            PutU8(b, t.Text == "+" ? 0x12 : t.Text == "-" ? 0x13 : 0x14);
            return;
        }
        for (const auto& [text, code] : kBinary)
            if (t.Text == text) {
                PutU8(b, code);
                return;
            }
        throw EXLSError(xeInvalidFormula);
    }
    if (t.Kind == tkFunction) {
        const TXLSFunctionRec* f = FindXLSFunctionByName(UpperAscii(t.Text));
        if (!f) throw EXLSError::Formatted(xeInvalidFunction, {t.Text});
        int args = FunctionArgCount(t);
        // The argument count is written as a single byte.
        if (args > 255) throw EXLSError(xeInvalidFormula);
        // A call with fewer or more arguments than the function takes is no formula other programs read.
        if (f->Number != 255 && (args < f->MinArgs || args > f->MaxArgs))
            throw EXLSError::Formatted(xeInvalidFunction, {t.Text});
        // The two codes are the reference and value class of the call token that carries its own
        // argument count.
        PutU8(b, t.RefClass ? 0x22 : 0x42);
        PutU8(b, static_cast<unsigned>(args));
        PutU16(b, f->Number);
        return;
    }
    if (t.Kind != tkOperand) throw EXLSError(xeInvalidFormula);
    // Null for constants, which have no link. Only the reference and name cases read it.
    const TXLSLinkParameters* p = t.Link.get();
    // A set bit means relative: A1 gives 0xC0, $A1 gives 0x80, A$1 gives 0x40 and $A$1 gives 0.
    auto flags = [](bool rowAbs, bool colAbs) -> unsigned { return (rowAbs ? 0 : 0x80) | (colAbs ? 0 : 0x40); };
    switch (t.OperandType) {
        case otNumber:
            PutU8(b, 0x1F);
            PutDouble(b, t.Number);
            return;
        case otString: {
            std::string inner = t.Text.substr(1, t.Text.size() - 2);
            std::string chars;
            for (std::size_t i = 0; i < inner.size(); ++i) {
                chars += inner[i];
                // Skips the second quote of a doubled pair, so a""b between the outer quotes is
                // written as a"b.
                if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
            }
            std::string utf16 = utf8_ ? WideToRawBytes(plat::Utf8ToUtf16(chars)) : AnsiToRawUtf16(chars);
            // The length field is one byte and counts UTF-16 units, so a character written as a
            // surrogate pair uses two of the 255.
            if (utf16.size() / 2 > 255) throw EXLSError(xeFormulaStringTooLong);
            PutU8(b, 0x17);
            PutU8(b, static_cast<unsigned>(utf16.size() / 2));
            PutU8(b, 1);
            b += utf16;
            return;
        }
        case otBoolean:
            PutU8(b, 0x1D);
            PutU8(b, t.Boolean);
            return;
        case otMissingArg:
            PutU8(b, 0x16);
            return;
        case otError:
            PutU8(b, 0x1C);
            PutU8(b, t.Boolean);
            return;
        case otCell: {
            std::uint16_t row = p->FirstRow;
            std::uint8_t col = p->FirstCol;
            // A fully absolute reference keeps the ordinary code even in relative mode, as it has
            // no offset to store.
            bool rel = relative_ && (!p->FirstRowAbs || !p->FirstColAbs);
            if (rel) {
                // Offsets wrap in their unsigned type: row 2 seen from base row 4 is stored as
                // 65534, and column 1 from base column 3 as 254.
                if (!p->FirstRowAbs) row = static_cast<std::uint16_t>(row - baseRow_);
                if (!p->FirstColAbs) col = static_cast<std::uint8_t>(col - baseCol_);
            }
            PutU8(b, rel ? (t.RefClass ? 0x2C : 0x4C) : (t.RefClass ? 0x24 : 0x44));
            PutU16(b, row);
            PutU8(b, col);
            PutU8(b, flags(p->FirstRowAbs, p->FirstColAbs));
            return;
        }
        case otArea: {
            std::uint16_t r1 = p->FirstRow, r2 = p->LastRow;
            std::uint8_t c1 = p->FirstCol, c2 = p->LastCol;
            bool rel = relative_ && (!p->FirstRowAbs || !p->FirstColAbs || !p->LastRowAbs || !p->LastColAbs);
            if (rel) {
                if (!p->FirstRowAbs) r1 = static_cast<std::uint16_t>(r1 - baseRow_);
                if (!p->LastRowAbs) r2 = static_cast<std::uint16_t>(r2 - baseRow_);
                if (!p->FirstColAbs) c1 = static_cast<std::uint8_t>(c1 - baseCol_);
                if (!p->LastColAbs) c2 = static_cast<std::uint8_t>(c2 - baseCol_);
            }
            unsigned f1 = flags(p->FirstRowAbs, p->FirstColAbs), f2 = flags(p->LastRowAbs, p->LastColAbs);
            // One cell only when both corners name the same cell with the same
            // "$" flags: B$9:B9 is a running total that grows when copied down,
            // and in relative mode an offset may equal an absolute part by chance.
            // The cell is then written as that cell alone would be.
            if (r1 == r2 && c1 == c2 && f1 == f2) {
                PutU8(b, rel ? (t.RefClass ? 0x2C : 0x4C) : (t.RefClass ? 0x24 : 0x44));
                PutU16(b, r1);
                PutU8(b, c1);
                PutU8(b, f1);
                return;
            }
            // Unlike a single cell, an area has just one code per mode here, whatever RefClass
            // says.
            PutU8(b, rel ? 0x2D : 0x25);
            PutU16(b, r1);
            PutU16(b, r2);
            PutU8(b, c1);
            PutU8(b, f1);
            PutU8(b, c2);
            PutU8(b, f2);
            return;
        }
        case otCell3D:
        case otExternCell3D:
        case otCell3DRange:
            // An otCell3DRange operand takes the reference-class code even outside a range
            // operator.
            PutU8(b, (t.RefClass || t.OperandType == otCell3DRange) ? 0x3A : 0x5A);
            PutU16(b, p->ExternSheet);
            PutU16(b, p->FirstRow);
            PutU8(b, p->FirstCol);
            PutU8(b, flags(p->FirstRowAbs, p->FirstColAbs));
            return;
        case otArea3D:
        case otExternArea3D:
            // The layout is that of a plain area, with the EXTERNSHEET index placed in front of
            // the rows.
            PutU8(b, 0x3B);
            PutU16(b, p->ExternSheet);
            PutU16(b, p->FirstRow);
            PutU16(b, p->LastRow);
            PutU8(b, p->FirstCol);
            PutU8(b, flags(p->FirstRowAbs, p->FirstColAbs));
            PutU8(b, p->LastCol);
            PutU8(b, flags(p->LastRowAbs, p->LastColAbs));
            return;
        case otDefinedName:
            PutU8(b, 0x23);
            PutU16(b, p->NameIndex);
            PutU16(b, 0);
            return;
        case otExternName:
            PutU8(b, 0x39);
            PutU16(b, p->ExternSheet);
            PutU16(b, p->NameIndex);
            PutU16(b, 0);
            return;
        default:
            throw EXLSError(xeInvalidFormula);
    }
}

}  // namespace xls
