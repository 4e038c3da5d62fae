// Masks, format strings and texts from users or files may be anything: random ones (fixed
// seeds) must give a text or a conversion error, never a crash or an out-of-bounds read (the
// test build runs with the address and undefined-behaviour sanitizers).
#include "RtlTestSupport.h"
#include "kmRtl.h"
#include "kmRtlCodecs.h"

#include <cmath>
#include <random>

namespace {

QString RandomText(std::mt19937& gen, const char* alphabet, int maxLength)
{
    const int n = int(std::strlen(alphabet));
    QString s;
    const int length = int(gen() % unsigned(maxLength + 1));
    for (int i = 0; i < length; ++i)
        s += QLatin1Char(alphabet[gen() % unsigned(n)]);
    return s;
}

} // namespace

TEST(Robustness, RandomMasksFormatStringsAndTexts)
{
    std::mt19937 gen(31337);
    const double values[] = {0, -0.0, 1, -1, 0.5, 1234.5678, -98765.4321, 1e-300, 1e300, 5e-324,
                             std::nan(""), HUGE_VAL, 123456789012345678.0, 0.049999, 9.995};
    const TFormatSettings de = GermanTestSettings();
    int texts = 0;   // non-empty results, a sanity check on top of the sanitizers
    for (int i = 0; i < 3000; ++i) {
        const QString mask = RandomText(gen, "0#.,;E+-e'\"x %", 14);
        for (double v : values) {
            texts += FormatFloat(mask, v, TFormatSettings::Invariant()).isEmpty() ? 0 : 1;
            texts += FormatCurr(mask, Currency::FromScaled(qint64(gen())), de).isEmpty() ? 0 : 1;
        }
        const QString dateMask = RandomText(gen, "cdemyhnsztagpAMP/:'\" ", 14);
        for (double v : {0.0, -1.25, 45351.999999, -693593.0, 2958465.99})
            texts += FormatDateTime(dateMask, v, de).isEmpty() ? 0 : 1;
        const QString fmt = RandomText(gen, "%0123:.-*dusfegnmxpS ", 10);
        try {
            texts += Format(fmt, {1, 2.5, QStringLiteral("x"), qint64(-7)}, de).isEmpty() ? 0 : 1;
        } catch (const EConvertError&) {
        }
        const QString number = RandomText(gen, "0123456789.,eE+- $x", 12);
        double d;
        qint64 n;
        Currency c;
        TDateTime t;
        TryStrToFloat(number, d, de);
        TryStrToInt64(number, n);
        TryStrToCurr(number, c, TFormatSettings::Invariant());
        TryStrToDateTime(RandomText(gen, "0123456789/.: APM", 20), t, TFormatSettings::Invariant());
        QByteArray bytes;
        for (int k = int(gen() % 12); k > 0; --k)
            bytes += char(gen());
        texts += ReadTextFromBytes(bytes).isEmpty() ? 0 : 1;
        texts += DecodeCodePage(bytes, 932).isEmpty() ? 0 : 1;
        texts += TEncoding::Unicode()->GetString(bytes).isEmpty() ? 0 : 1;
    }
    EXPECT_GT(texts, 0);
}
