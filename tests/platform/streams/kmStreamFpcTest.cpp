// Free Pascal's Classes unit implements the same binary component stream and its own text
// converter. Our binary converted to text by fpc must read back with our reader to the same
// values, and fpc's binary of our text must be our binary, up to the string and integer forms
// fpc picks for itself.
//
// fpc's converter knows neither vaSingle, vaCurrency, vaDate nor vaNull, and uses the value
// type 21 for UTF-16 strings where we have vaDouble; the sample leaves those out.
#include "kmComponentStreams.h"
#include "kmStreamSample.h"
#include "kmStreamText.h"
#include "kmTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

const char ConverterSource[] = R"(program conv;
{$mode objfpc}{$H+}
uses Classes, SysUtils;
var
  Input, Output: TMemoryStream;
begin
  Input := TMemoryStream.Create;
  Output := TMemoryStream.Create;
  try
    Input.LoadFromFile(ParamStr(2));
    if ParamStr(1) = 'b2t' then
      ObjectBinaryToText(Input, Output)
    else
      ObjectTextToBinary(Input, Output);
    Output.SaveToFile(ParamStr(3));
  finally
    Input.Free;
    Output.Free;
  end;
end.
)";

bool WriteFile(const QString& Path, const QByteArray& Data)
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Data) == Data.size();
}

QByteArray ReadFile(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The text of what our reader makes of Binary: equal texts mean equal stored values.
QString ValuesOf(const QByteArray& Binary)
{
    std::unique_ptr<TKMComponent> C(ReadComponent(Binary));
    return ComponentToDfmText(C.get());
}

} // namespace

TEST(FreePascalInterop, ConvertsOurStreamsBothWays)
{
    KM_REQUIRE_PROGRAM("fpc");
    kmtest::ScratchDir Dir;
    ASSERT_TRUE(WriteFile(Dir.file(QStringLiteral("conv.pas")), ConverterSource));
    const kmtest::ProcessResult Build = kmtest::RunProcess(
        QStringLiteral("fpc"), {QStringLiteral("-O1"), QStringLiteral("-FU") + Dir.path(),
                                QStringLiteral("-o") + Dir.file(QStringLiteral("conv")), Dir.file(QStringLiteral("conv.pas"))});
    ASSERT_EQ(Build.exitCode, 0) << Build.out.toStdString() << Build.err.toStdString();

    RegisterSampleClasses();
    TStreamSample S;
    FillSample(S, true);
    const QByteArray Binary = WriteComponent(&S);
    const QString Text = ComponentToDfmText(&S);
    const QString Conv = Dir.file(QStringLiteral("conv"));

    // Our binary -> fpc's text -> our reader.
    ASSERT_TRUE(WriteFile(Dir.file(QStringLiteral("ours.bin")), Binary));
    kmtest::ProcessResult R = kmtest::RunProcess(
        Conv, {QStringLiteral("b2t"), Dir.file(QStringLiteral("ours.bin")), Dir.file(QStringLiteral("fpc.txt"))});
    ASSERT_EQ(R.exitCode, 0) << R.out.toStdString() << R.err.toStdString();
    const QString FpcText = QString::fromUtf8(ReadFile(Dir.file(QStringLiteral("fpc.txt"))));
    ASSERT_TRUE(FpcText.startsWith(QLatin1String("object Sample1: TStreamSample")));
    EXPECT_EQ(ValuesOf(ObjectTextToBinary(FpcText)).toStdString(), Text.toStdString());

    // Our text -> fpc's binary: ours byte for byte, or the same once its value forms are
    // brought to ours (fpc writes non-ASCII text as UTF-16 where we may use UTF-8).
    ASSERT_TRUE(WriteFile(Dir.file(QStringLiteral("ours.txt")), Text.toUtf8()));
    R = kmtest::RunProcess(Conv, {QStringLiteral("t2b"), Dir.file(QStringLiteral("ours.txt")), Dir.file(QStringLiteral("fpc.bin"))});
    ASSERT_EQ(R.exitCode, 0) << R.out.toStdString() << R.err.toStdString();
    const QByteArray FpcBinary = ReadFile(Dir.file(QStringLiteral("fpc.bin")));
    if (FpcBinary != Binary) {
        EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(FpcBinary)).toHex(' ').toStdString(), Binary.toHex(' ').toStdString());
        EXPECT_EQ(ValuesOf(FpcBinary).toStdString(), Text.toStdString());
    }
}
