// Every error the libraries raise derives from Exception: one handler for Exception catches the
// conversion, stream, tokenizer, file and assertion errors, with the message as raised.
#include "KMSQLParser.h"
#include "kmException.h"
#include "kmHTMLParser.h"
#include "kmPascalParser.h"
#include "kmRtlErrors.h"
#include "kmRtlFloat.h"
#include "kmStreamErrors.h"
#include "kmStreamText.h"
#include "kmTypes_Fields.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>
#include <typeinfo>

namespace {

struct RaisedError {
    const char* Title;
    std::function<void()> Raise;
    // A part of the message that the raising code writes.
    const char* MessagePart;
    // Checks that the object caught is of the type the raising code throws.
    std::function<bool(const Exception&)> IsExpectedType;
};

template <typename T>
std::function<bool(const Exception&)> Is()
{
    return [](const Exception& E) { return dynamic_cast<const T*>(&E) != nullptr; };
}

TEST(ErrorRoot, EveryLibraryErrorIsCaughtAsExceptionWithItsMessage)
{
    const RaisedError Cases[] = {
        {"conversion", [] { StrToInt(QStringLiteral("12x")); }, "'12x' is not a valid integer value",
         Is<EConvertError>()},
        {"text form of a stream", [] { ObjectTextToBinary(QStringLiteral("object A: TX\n  P = \n")); },
         "line", Is<EStreamError>()},
        {"Pascal tokenizer",
         [] {
             QBuffer B;
             B.setData("x := 'open");
             B.open(QIODevice::ReadOnly);
             TkmPascalParser P(&B);
             while (P.NextToken() != TkmCustomParser::tkEnd) {
             }
         },
         "line", Is<EkmParserError>()},
        {"SQL tokenizer",
         [] {
             QBuffer B;
             B.setData(QByteArray("\xFF\xFE" "a\0b\0", 6));
             B.open(QIODevice::ReadOnly);
             TKMSQLParser T(&B);
         },
         "ANSI or UTF8 encoding expected", Is<EKMParserError>()},
        {"markup file",
         [] {
             THTMLTokens Tokens;
             TkmTextEncoding Encoding{};
             GetHTMLTokensFromFile(Tokens, QStringLiteral("/nonexistent/km-no-such.html"), false,
                                   false, false, Encoding);
         },
         "km-no-such.html", Is<EkmFileOpenError>()},
        {"assertion", [] {
             TIntArray A;
             IntArrayInsert(A, 5, 1);
         },
         "Assertion failure", Is<EAssertionFailed>()},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Title);
        bool Caught = false;
        try {
            C.Raise();
        } catch (const Exception& E) {
            Caught = true;
            EXPECT_TRUE(C.IsExpectedType(E)) << typeid(E).name();
            EXPECT_TRUE(E.Message().contains(QString::fromUtf8(C.MessagePart)))
                << E.Message().toStdString();
            EXPECT_EQ(QString::fromUtf8(E.what()), E.Message());
        }
        EXPECT_TRUE(Caught);
    }
}

// A loader that amends a stream error's message (adding the line) changes what() with it.
TEST(ErrorRoot, AmendedStreamMessageIsWhatTheHandlerSees)
{
    try {
        try {
            throw EReadError(QStringLiteral("Invalid property value ä"));
        } catch (EStreamError& E) {
            E.SetMessage(E.Message() + QStringLiteral(" on line 3"));
            throw;
        }
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Invalid property value ä on line 3"));
        EXPECT_STREQ(E.what(), "Invalid property value \xC3\xA4 on line 3");
        return;
    }
    FAIL() << "not caught as Exception";
}

} // namespace
