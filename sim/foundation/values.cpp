// NSString, NSNumber, NSDate and NSData, and the printf-like formatter with %@.
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include <locale.h>
#include <wctype.h>

#include "base/text.h"
#include "sim/foundation.h"
#include "sim/foundation/objects.h"

namespace sim {
namespace objects {
namespace {

// One conversion through snprintf, however long its result.
template <typename T>
std::string formatOne(const std::string& directive, T value) {
  // Short results fit here. snprintf returns the full length without the terminator, so 127
  // characters fit and 128 need the second pass. The length is taken from n, which keeps a zero
  // byte that %c may print. `value` must have the type the directive names: the directive is built
  // at run time, so no compiler checks it.
  char small[128];
  const int n = std::snprintf(small, sizeof small, directive.c_str(), value);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof small)
    return std::string(small, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), directive.c_str(), value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

// Copies plain text and rebuilds each directive for snprintf, taking arguments strictly in the
// order of the format. A va_arg of the wrong type would misread this argument and those after it.
// "%5.2f" is collected as "%5.2" with no length, and the letter f picks a double.
std::string formatObjects(const std::string& format, va_list args) {
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // %[flags][width][.precision][length]conversion
    std::size_t j = i + 1;
    std::string directive = "%";
    while (j < format.size() && std::strchr("-+ #0", format[j])) directive += format[j++];
    if (j < format.size() && format[j] == '*') {
      // A star takes its width from the arguments and is written out as digits, so that
      // formatOne() needs just one value: "%*d" with 6 and 42 becomes "%6d". A negative width
      // becomes a minus flag, which aligns left as printf does.
      directive += std::to_string(va_arg(args, int));
      ++j;
    }
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') directive += format[j++];
    if (j < format.size() && format[j] == '.') {
      directive += format[j++];
      if (j < format.size() && format[j] == '*') {
        directive += std::to_string(va_arg(args, int));
        ++j;
      }
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') directive += format[j++];
    }
    // Kept out of the directive, because the branches below write their own length: q and j become
    // ll, z and t become l. Arguments marked h or hh are read as int, to which they were promoted.
    std::string length;
    while (j < format.size() && std::strchr("hlqzjt", format[j])) length += format[j++];
    if (j >= format.size()) {
      out.append(format, i, std::string::npos);  // a lone '%' at the end stays as written
      break;
    }
    const char conv = format[j++];
    const bool isLong = length == "l";
    const bool isLongLong = length == "ll" || length == "q" || length == "j";
    const bool isSize = length == "z" || length == "t";
    switch (conv) {
      case '%':
        out += '%';
        break;
      case '@': {
        const std::string text = objc::describe(va_arg(args, id));
        // A plain %@ skips snprintf, and the text goes in whole. With a width or precision it
        // passes through %s, which counts bytes: "é" takes two places of the width.
        out += directive == "%" ? text : formatOne(directive + "s", text.c_str());
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        // A null pointer must not reach %s, so it is replaced by text before the directive is
        // used.
        const std::string text = s ? s : "(null)";
        out += directive == "%" ? text : formatOne(directive + "s", text.c_str());
        break;
      }
      case 'c':
        out += formatOne(directive + "c", va_arg(args, int));
        break;
      case 'd':
      case 'i':
        if (isLongLong) {
          out += formatOne(directive + "lld", va_arg(args, long long));
        } else if (isLong || isSize) {
          out += formatOne(directive + "ld", va_arg(args, long));
        } else {
          out += formatOne(directive + "d", va_arg(args, int));
        }
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const std::string tail(1, conv);
        if (isLongLong) {
          out += formatOne(directive + "ll" + tail, va_arg(args, unsigned long long));
        } else if (isLong || isSize) {
          out += formatOne(directive + "l" + tail, va_arg(args, unsigned long));
        } else {
          out += formatOne(directive + tail, va_arg(args, unsigned int));
        }
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        out += formatOne(directive + conv, va_arg(args, double));
        break;
      case 'p':
        out += formatOne("%p", va_arg(args, void*));
        break;
      default:
        // Not a conversion this formatter knows: written as it stands, no argument taken.
        out.append(format, i, j - i);
        break;
    }
    i = j;
  }
  return out;
}

}  // namespace objects

namespace {

using objects::guardedImp;
using objects::payload;
using objects::Payload;

// --- NSString ---

struct StringData : Payload {
  // UTF-8 bytes. After init nothing below changes them, which is why copy may return the same
  // object.
  std::string text;
};

// Anything without a string payload, nil included, reads as the empty text, so callers need no
// check. The reference points into the object and holds as long as its payload does.
const std::string& textOf(id self) {
  static const std::string empty;
  auto* d = payload<StringData>(self);
  return d ? d->text : empty;
}

Class stringClass() {
  return objc_getClass("NSString");
}

id newString(std::string text) {
  auto* d = new StringData;
  d->text = std::move(text);
  return objects::allocate(stringClass(), d);
}
// Sets the text of an allocated, not yet initialised string.
id initString(id self, std::string text) {
  // The text came by value, so it is already a copy when the old payload is deleted; a string
  // initialised from itself keeps its text. The delete matters when init is sent twice: the first
  // payload would leak.
  Payload** slot = objects::payloadSlot(self);
  if (!slot) return nil;
  auto* d = new StringData;
  d->text = std::move(text);
  delete *slot;
  *slot = d;
  return self;
}

id strWithUTF8(id, SEL, const char* utf8) {
  if (!utf8) return nil;
  return objc::autorelease(newString(utf8));
}
id strEmpty(id, SEL) {
  return objc::autorelease(newString(""));
}
id strWithString(id, SEL, id other) {
  if (!objc::isKindOf(other, "NSString")) return nil;
  return objc::autorelease(newString(textOf(other)));
}
// Guard takes a fixed parameter list, so this variadic method handles its own exceptions and is
// registered without guardedImp(). Both paths out of the formatting call va_end. A format that is
// not a string counts as empty and gives an empty string.
id strWithFormat(id, SEL, id format, ...) noexcept {
  try {
    va_list args;
    va_start(args, format);
    std::string text;
    try {
      text = objects::formatObjects(textOf(format), args);
    } catch (...) {
      va_end(args);
      return nil;
    }
    va_end(args);
    return objc::autorelease(newString(std::move(text)));
  } catch (...) {
    return nil;
  }
}
id strInitWithUTF8(id self, SEL, const char* utf8) {
  if (!utf8) {
    // init consumes the reference that alloc gave, so on failure it must be released here; the
    // caller gets nil and has nothing left to release.
    objc::release(self);
    return nil;
  }
  return initString(self, utf8);
}
id strInitWithString(id self, SEL, id other) {
  if (!objc::isKindOf(other, "NSString")) {
    objc::release(self);
    return nil;
  }
  return initString(self, textOf(other));
}
// The pointer leads into the object's own text and holds while the string lives; a C reader stops
// at a zero byte inside it.
const char* strUTF8(id self, SEL) {
  return textOf(self).c_str();
}
unsigned long strLength(id self, SEL) {
  // UTF-16 code units: one per character, two for a character above U+FFFF.
  unsigned long n = 0;
  // Continuation bytes (10xxxxxx) are passed over, and the lead byte decides: from 0xF0 on it
  // begins a four-byte sequence, which needs a surrogate pair. "é" followed by an emoji is C3 A9
  // F0 9F 98 80, so 1 + 2 = 3.
  for (const char ch : textOf(self)) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}
// Compares bytes, so case counts and "é" as one character differs from "e" with a combining
// accent. It serves isEqual: too, hence the class check on `other`.
BOOL strIsEqualToString(id self, SEL, id other) {
  return objc::isKindOf(other, "NSString") && textOf(self) == textOf(other) ? YES : NO;
}
// Built from the same bytes that strIsEqualToString() compares, so equal strings have equal
// hashes, as hashed collections require.
unsigned long strHash(id self, SEL) {
  return std::hash<std::string>()(textOf(self));
}
// Serves as copy for strings, numbers, dates and data, whose values do not change once made. The
// caller owns the added reference.
id strRetain(id self, SEL) {
  return objc::retain(self);
}
id strSelf(id self, SEL) {
  return self;
}
// The text's characters as code points; a byte that begins no well-formed UTF-8 sequence
// stands for U+FFFD.
std::u32string charactersOf(const std::string& text) {
  std::u32string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) out += static_cast<char32_t>(base::nextUtf8OrReplacement(p, end));
  return out;
}

// NSCharacterSet's whitespaceCharacterSet, which the readings below skip at the start of the
// text: the tab and Unicode's space separators (Zs) as the phone's releases list them, U+180E
// among them. Line breaks are not in it.
bool isWhitespace(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}
bool isDecimalDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

// intValue: after the whitespace, an optional sign and the decimal digits that follow; 0 when
// there are none; INT_MAX or INT_MIN when the number is out of range. NSInteger is 32 bits on
// the phone, so integerValue reads the same.
int intValueOf(const std::string& text) {
  const std::u32string s = charactersOf(text);
  std::size_t i = 0;
  while (i < s.size() && isWhitespace(s[i])) ++i;
  const bool negative = i < s.size() && s[i] == U'-';
  if (i < s.size() && (s[i] == U'-' || s[i] == U'+')) ++i;
  // One more than INT_MAX for a negative number, because INT_MIN has no positive counterpart in
  // int; long long holds it.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (; i < s.size() && isDecimalDigit(s[i]); ++i) {
    // Held at the limit after each digit, so the product stays small enough for long long however
    // many digits follow. "-2147483649" reaches 2147483648 and yields INT_MIN; "12abc" stops at
    // the a and yields 12.
    magnitude = std::min(limit, magnitude * 10 + static_cast<long long>(s[i] - U'0'));
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

// boolValue: after the whitespace, YES for "Y", "y", "T" or "t"; otherwise an optional sign and
// any zeros, then YES for a digit 1-9. Whatever follows is ignored.
bool boolValueOf(const std::string& text) {
  const std::u32string s = charactersOf(text);
  std::size_t i = 0;
  while (i < s.size() && isWhitespace(s[i])) ++i;
  if (i < s.size() && std::u32string_view(U"YyTt").find(s[i]) != std::u32string_view::npos)
    return true;
  if (i < s.size() && (s[i] == U'-' || s[i] == U'+')) ++i;
  while (i < s.size() && s[i] == U'0') ++i;
  // After the zeros, the first other character decides: "-007" is YES, "0.5" and "0x1" are NO.
  // "-Y" is NO as well, since the letters were looked at before the sign.
  return i < s.size() && s[i] >= U'1' && s[i] <= U'9';
}

BOOL strBoolValue(id self, SEL) {
  return boolValueOf(textOf(self)) ? YES : NO;
}
int strIntValue(id self, SEL) {
  return intValueOf(textOf(self));
}
long strIntegerValue(id self, SEL) {
  return intValueOf(textOf(self));
}
id strAppending(id self, SEL, id other) {
  return objc::autorelease(newString(textOf(self) + textOf(other)));
}

// Case is folded for every letter that the C library's UTF-8 locale knows (ASCII and Latin-1
// without it).
std::uint32_t foldedCase(std::uint32_t c) {
  // Made once and kept; null when the system lacks the locale, and letters beyond Latin-1 then
  // stay as they are.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  // Latin-1 capitals lie 0x20 below their small letters: É is 0xC9, é is 0xE9. 0xD7 is the
  // multiplication sign and has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return utf8 ? static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(c), utf8)) : c;
}

// A folded Latin-1 letter without its accent ("é" is "e"); anything else as it is.
std::uint32_t baseLetter(std::uint32_t c) {
  // A star marks a character with no base letter here: the division sign at 0xF7 and þ at 0xFE.
  // One character gives one, so æ becomes a alone. The input must be folded already, as the table
  // covers small letters.
  static constexpr char kBase[] = "aaaaaaaceeeeiiiidnooooo*ouuuuy*y";  // U+00E0 to U+00FF
  if (c == 0xDF) return 's';
  if (c < 0xE0 || c > 0xFF || kBase[c - 0xE0] == '*') return c;
  return static_cast<unsigned char>(kBase[c - 0xE0]);
}

std::vector<std::uint32_t> foldedText(id string) {
  const std::string& text = textOf(string);
  std::vector<std::uint32_t> out;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) out.push_back(foldedCase(base::nextUtf8OrReplacement(p, end)));
  return out;
}

// Compares position by position through `key`; where one text runs out, the shorter comes first.
// The key lets the same folded text be ordered by base letter or by exact letter.
long ordered(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
             std::uint32_t (*key)(std::uint32_t)) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t x = key(a[i]), y = key(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::uint32_t same(std::uint32_t c) {
  return c;
}

// NSComparisonResult: -1, 0 or 1, letter case left out.
long strCaseInsensitiveCompare(id self, SEL, id other) {
  // Plain code point order: "é" (0xE9) comes after "z" (0x7A). An `other` that is no string counts
  // as empty and comes before a text with characters.
  return ordered(foldedText(self), foldedText(other), same);
}
// The same in the order of the phone's language, English here: letters first without their
// accents, so that "Émile" comes between "Emil" and "Emilz".
long strLocalizedCaseInsensitiveCompare(id self, SEL, id other) {
  const std::vector<std::uint32_t> a = foldedText(self), b = foldedText(other);
  const long primary = ordered(a, b, baseLetter);
  // Accents decide between texts with the same base letters: "Emile" and "Émile" tie at first,
  // then e (0x65) comes before é (0xE9). Zero is left for texts that differ in case alone or not
  // at all.
  return primary != 0 ? primary : ordered(a, b, same);
}

// --- NSNumber ---

struct NumberData : Payload {
  // The kind says which field counts: `real` for Real, `integer` for the rest. It starts as Int,
  // on which numWithInt() and numWithLongLong() rely.
  enum Kind { Bool, Int, Unsigned, Real } kind = Int;
  std::int64_t integer = 0;  // for Bool, Int, and the bits of Unsigned
  double real = 0;
};

NumberData* numberOf(id self) {
  return payload<NumberData>(self);
}
double realOf(const NumberData& n) {
  switch (n.kind) {
    case NumberData::Real:
      return n.real;
    case NumberData::Unsigned:
      // The bits go through uint64_t first; read as signed, 18446744073709551615 would come out as
      // -1.
      return static_cast<double>(static_cast<std::uint64_t>(n.integer));
    default:
      return static_cast<double>(n.integer);
  }
}
long long longLongOf(const NumberData& n) {
  if (n.kind != NumberData::Real) return n.integer;
  // Converting NaN or a double out of range to an integer is undefined, so those cases are taken
  // first. The literal is 2^63 as a double, the first value past LLONG_MAX, which a double cannot
  // hold exactly.
  if (std::isnan(n.real)) return 0;
  if (n.real >= 9.2233720368547758e18) return LLONG_MAX;
  if (n.real <= -9.2233720368547758e18) return LLONG_MIN;
  return static_cast<long long>(n.real);  // cut toward zero
}

id newNumber(NumberData* d) {
  return objc::autorelease(objects::allocate(objc_getClass("NSNumber"), d));
}
id numWithBool(id, SEL, BOOL b) {
  auto* d = new NumberData;
  d->kind = NumberData::Bool;
  d->integer = b ? 1 : 0;
  return newNumber(d);
}
id numWithInt(id, SEL, int v) {
  auto* d = new NumberData;
  d->integer = v;
  return newNumber(d);
}
id numWithLongLong(id, SEL, long long v) {
  auto* d = new NumberData;
  d->integer = v;
  return newNumber(d);
}
id numWithUnsignedLongLong(id, SEL, unsigned long long v) {
  auto* d = new NumberData;
  // Unsigned is kept for values above LLONG_MAX. The number 5 is stored as Int here and in
  // numWithInt(), so the two are equal to numIsEqual(), which tells Unsigned apart.
  d->kind = v > static_cast<unsigned long long>(LLONG_MAX) ? NumberData::Unsigned : NumberData::Int;
  d->integer = static_cast<std::int64_t>(v);
  return newNumber(d);
}
id numWithDouble(id, SEL, double v) {
  auto* d = new NumberData;
  d->kind = NumberData::Real;
  d->real = v;
  return newNumber(d);
}
BOOL numBoolValue(id self, SEL) {
  auto* n = numberOf(self);
  if (!n) return NO;
  // A real is tested as it is, not through longLongOf(): 0.5 is YES although it would be cut to 0.
  return (n->kind == NumberData::Real ? n->real != 0 : n->integer != 0) ? YES : NO;
}
long long numLongLongValue(id self, SEL) {
  auto* n = numberOf(self);
  return n ? longLongOf(*n) : 0;
}
// 4294967297 gives 1, where the string "4294967297" gives INT_MAX from strIntValue(). The step
// through uint32_t drops the high bits.
int numIntValue(id self, SEL) {
  // As the platform does: the low 32 bits of the whole value.
  return static_cast<int>(static_cast<std::uint32_t>(numLongLongValue(self, nullptr)));
}
long numIntegerValue(id self, SEL) {
  return static_cast<long>(numLongLongValue(self, nullptr));
}
double numDoubleValue(id self, SEL) {
  auto* n = numberOf(self);
  return n ? realOf(*n) : 0;
}
std::string numberText(const NumberData& n) {
  char buf[64];
  switch (n.kind) {
    case NumberData::Real:
      // Sixteen significant digits print 0.1 as "0.1", where seventeen would show
      // 0.10000000000000001; %g also drops trailing zeros, so 3.0 prints as "3".
      std::snprintf(buf, sizeof buf, "%.16g", n.real);
      break;
    case NumberData::Unsigned:
      std::snprintf(buf, sizeof buf, "%" PRIu64, static_cast<std::uint64_t>(n.integer));
      break;
    default:
      std::snprintf(buf, sizeof buf, "%" PRId64, n.integer);
      break;
  }
  return buf;
}
id numDescription(id self, SEL) {
  auto* n = numberOf(self);
  return objc::string(n ? numberText(*n) : "0");
}
BOOL numIsEqual(id self, SEL, id other) {
  auto* a = numberOf(self);
  auto* b = numberOf(other);
  if (!a || !b) return NO;
  // With a real on either side both are compared as doubles, so 1 equals 1.0. Otherwise the
  // integers are compared exactly, and both or neither must be Unsigned, because -1 and
  // 18446744073709551615 have the same bits.
  if (a->kind == NumberData::Real || b->kind == NumberData::Real) {
    return realOf(*a) == realOf(*b) ? YES : NO;
  }
  return a->integer == b->integer &&
                 (a->kind == NumberData::Unsigned) == (b->kind == NumberData::Unsigned)
             ? YES
             : NO;
}
// Hashes the double even for integers, because numIsEqual() holds 1 and 1.0 equal and equal
// objects need one hash. Large integers that round to the same double share a hash but stay
// unequal.
unsigned long numHash(id self, SEL) {
  auto* n = numberOf(self);
  return n ? std::hash<double>()(realOf(*n)) : 0;
}

// --- NSDate ---

struct DateData : Payload {
  double seconds = 0;
};

id newDate(double seconds) {
  auto* d = new DateData;
  d->seconds = seconds;
  return objc::autorelease(objects::allocate(objc_getClass("NSDate"), d));
}
id dateNow(id, SEL) {
  // Reads clockNow(), so a fixed clock gives the same date until it is moved.
  return newDate(clockNow());
}
id dateWithInterval(id, SEL, double seconds) {
  return newDate(seconds);
}
double dateClassInterval(id, SEL) {
  return clockNow();
}
double dateInterval(id self, SEL) {
  auto* d = payload<DateData>(self);
  return d ? d->seconds : 0;
}
BOOL dateIsEqual(id self, SEL, id other) {
  auto* a = payload<DateData>(self);
  auto* b = payload<DateData>(other);
  return a && b && a->seconds == b->seconds ? YES : NO;
}
id dateDescription(id self, SEL) {
  char buf[64];
  // Seconds since the reference date and not a calendar date: 12.5 prints as "12.500".
  std::snprintf(buf, sizeof buf, "%.3f", dateInterval(self, nullptr));
  return objc::string(buf);
}

// --- NSData ---

struct DataData : Payload {
  plist::Data bytes;
};

id dataWithBytes(id, SEL, const void* bytes, unsigned long length) {
  auto* d = new DataData;
  // A null pointer or zero length gives an empty data object, not nil; makeData() relies on this,
  // since an empty vector's data() may be null.
  if (bytes && length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    d->bytes.assign(p, p + length);
  }
  return objc::autorelease(objects::allocate(objc_getClass("NSData"), d));
}
const void* dataBytes(id self, SEL) {
  auto* d = payload<DataData>(self);
  // An empty vector's data() need not be null, so empty data is answered with null explicitly.
  // Otherwise the pointer leads into the object and holds while it lives.
  return d && !d->bytes.empty() ? d->bytes.data() : nullptr;
}
unsigned long dataLength(id self, SEL) {
  auto* d = payload<DataData>(self);
  return d ? d->bytes.size() : 0;
}
BOOL dataIsEqual(id self, SEL, id other) {
  auto* a = payload<DataData>(self);
  auto* b = payload<DataData>(other);
  return a && b && a->bytes == b->bytes ? YES : NO;
}

}  // namespace

namespace objects {

// Values made from C++ by the other source files of the Foundation.
id makeString(std::string text) {
  return objc::autorelease(newString(std::move(text)));
}
id makeNumber(const plist::Value& v) {
  // The kind is carried over, so that valueOfScalar() gives a boolean back as a boolean and not as
  // 1. A value of another type leaves the defaults, the integer 0.
  auto* d = new NumberData;
  if (const bool* b = v.asBoolean()) {
    d->kind = NumberData::Bool;
    d->integer = *b ? 1 : 0;
  } else if (const plist::Integer* i = v.asInteger()) {
    d->kind = i->isUnsigned ? NumberData::Unsigned : NumberData::Int;
    d->integer = i->bits;
  } else if (const double* r = v.asReal()) {
    d->kind = NumberData::Real;
    d->real = *r;
  }
  return newNumber(d);
}
id makeDate(double seconds) {
  return newDate(seconds);
}
id makeData(const plist::Data& bytes) {
  return dataWithBytes(nil, nullptr, bytes.data(), bytes.size());
}
std::optional<plist::Value> valueOfScalar(id object) {
  if (auto* s = payload<StringData>(object)) return plist::Value(s->text);
  // A string that has no payload yet, such as one allocated but not initialised, counts as empty.
  if (objc::isKindOf(object, "NSString")) return plist::Value(std::string());
  if (auto* n = numberOf(object)) {
    switch (n->kind) {
      case NumberData::Bool:
        return plist::Value(n->integer != 0);
      case NumberData::Real:
        return plist::Value(n->real);
      case NumberData::Unsigned:
        return plist::Value::unsignedInteger(static_cast<std::uint64_t>(n->integer));
      case NumberData::Int:
        return plist::Value(plist::Integer{n->integer, false});
    }
  }
  if (auto* d = payload<DataData>(object)) return plist::Value(d->bytes);
  if (auto* d = payload<DateData>(object)) return plist::Value(plist::Date{d->seconds});
  return std::nullopt;
}

void registerValues() {
  using namespace objc::enc;
  // Each class stands alone: one that is left out is not built, and the functions that make its
  // objects give nil.
  if (!isLeftUnregistered("NSString")) {
    objc::ClassBuilder b("NSString", objc_getClass("NSObject"));
    b.classMethod("stringWithUTF8String:", guardedImp<&strWithUTF8>(), kObjectCString);
    b.classMethod("string", guardedImp<&strEmpty>(), kObject);
    b.classMethod("stringWithString:", guardedImp<&strWithString>(), kObjectObject);
    b.classMethod("stringWithFormat:", objc::imp(&strWithFormat), kObjectObject);
    b.method("initWithUTF8String:", guardedImp<&strInitWithUTF8>(), kObjectCString);
    b.method("initWithString:", guardedImp<&strInitWithString>(), kObjectObject);
    b.method("UTF8String", guardedImp<&strUTF8>(), kCString);
    b.method("length", guardedImp<&strLength>(), kUnsignedLong);
    b.method("isEqualToString:", guardedImp<&strIsEqualToString>(), kBoolObject);
    b.method("isEqual:", guardedImp<&strIsEqualToString>(), kBoolObject);
    b.method("hash", guardedImp<&strHash>(), kUnsignedLong);
    b.method("copy", guardedImp<&strRetain>(), kObject);
    b.method("description", guardedImp<&strSelf>(), kObject);
    b.method("boolValue", guardedImp<&strBoolValue>(), kBoolVoid);
    b.method("intValue", guardedImp<&strIntValue>(), kInt);
    // q is a 64-bit integer in the runtime's encoding, the width of long on 64-bit Unix.
    b.method("integerValue", guardedImp<&strIntegerValue>(), "q@:");
    b.method("stringByAppendingString:", guardedImp<&strAppending>(), kObjectObject);
    b.method("caseInsensitiveCompare:", guardedImp<&strCaseInsensitiveCompare>(), "q@:@");
    b.method("localizedCaseInsensitiveCompare:", guardedImp<&strLocalizedCaseInsensitiveCompare>(),
             "q@:@");
    b.done();
  }
  if (!isLeftUnregistered("NSNumber")) {
    objc::ClassBuilder b("NSNumber", objc_getClass("NSObject"));
    b.classMethod("numberWithBool:", guardedImp<&numWithBool>(), kObjectBool);
    b.classMethod("numberWithInt:", guardedImp<&numWithInt>(), kObjectInt);
    b.classMethod("numberWithInteger:", guardedImp<&numWithLongLong>(), kObjectLongLong);
    b.classMethod("numberWithLongLong:", guardedImp<&numWithLongLong>(), kObjectLongLong);
    b.classMethod("numberWithUnsignedLongLong:", guardedImp<&numWithUnsignedLongLong>(), "@@:Q");
    b.classMethod("numberWithDouble:", guardedImp<&numWithDouble>(), kObjectDouble);
    b.method("boolValue", guardedImp<&numBoolValue>(), kBoolVoid);
    b.method("intValue", guardedImp<&numIntValue>(), kInt);
    b.method("integerValue", guardedImp<&numIntegerValue>(), "q@:");
    b.method("longLongValue", guardedImp<&numLongLongValue>(), kLongLong);
    b.method("doubleValue", guardedImp<&numDoubleValue>(), kDouble);
    b.method("description", guardedImp<&numDescription>(), kObject);
    b.method("stringValue", guardedImp<&numDescription>(), kObject);
    b.method("isEqual:", guardedImp<&numIsEqual>(), kBoolObject);
    b.method("isEqualToNumber:", guardedImp<&numIsEqual>(), kBoolObject);
    b.method("hash", guardedImp<&numHash>(), kUnsignedLong);
    b.method("copy", guardedImp<&strRetain>(), kObject);
    b.done();
  }
  if (!isLeftUnregistered("NSDate")) {
    objc::ClassBuilder b("NSDate", objc_getClass("NSObject"));
    b.classMethod("date", guardedImp<&dateNow>(), kObject);
    b.classMethod("dateWithTimeIntervalSinceReferenceDate:", guardedImp<&dateWithInterval>(),
                  kObjectDouble);
    b.classMethod("timeIntervalSinceReferenceDate", guardedImp<&dateClassInterval>(), kDouble);
    b.method("timeIntervalSinceReferenceDate", guardedImp<&dateInterval>(), kDouble);
    b.method("isEqual:", guardedImp<&dateIsEqual>(), kBoolObject);
    b.method("description", guardedImp<&dateDescription>(), kObject);
    b.method("copy", guardedImp<&strRetain>(), kObject);
    b.done();
  }
  if (!isLeftUnregistered("NSData")) {
    objc::ClassBuilder b("NSData", objc_getClass("NSObject"));
    b.classMethod("dataWithBytes:length:", guardedImp<&dataWithBytes>(), "@@:^vQ");
    b.method("bytes", guardedImp<&dataBytes>(), "^v@:");
    b.method("length", guardedImp<&dataLength>(), kUnsignedLong);
    b.method("isEqual:", guardedImp<&dataIsEqual>(), kBoolObject);
    b.method("copy", guardedImp<&strRetain>(), kObject);
    b.done();
  }
}

}  // namespace objects
}  // namespace sim
