/*
 * Holds the rules for typed parameter values as free functions that keep no dialog state, with
 * types passed by their English names. Suggestions are offered as display text, and a preset is
 * later recognised by comparing that text with the same language lookups, so the list and the
 * comparison must use the same wording. The key filter judges one character at a time, while
 * ParamValueReadsAsType judges the finished text. The last three functions act on the controls a
 * dialog passes in.
 */
#include "ParamValues.h"

#include "KMTblUtils.h"
#include "kmAppUtils.h"
#include "kmLang.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmRtlSettings.h"

#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>

namespace {

// These four functions are the single source of the preset wording. ParamValueSuggestions puts the
// texts in the list and the two preset functions compare against them, so a text written elsewhere
// by hand would not be recognised once translated.
QString TodayText() { return GetLangStrDef(20286, QStringLiteral("Today")); }
QString YesterdayText() { return GetLangStrDef(20287, QStringLiteral("Yesterday")); }
QString TomorrowText() { return GetLangStrDef(20288, QStringLiteral("Tomorrow")); }
QString NowText() { return GetLangStrDef(20289, QStringLiteral("Now")); }

} // namespace

// The order is a contract: TypeEntryOf and DataTypeOfEntry use the positions as numbers, for
// example 7 for "String". The names stay untranslated because the functions below compare them
// with fixed literals.
const QStringList& ParamTypeNames()
{
    static const QStringList Names = {QStringLiteral("Boolean"), QStringLiteral("Currency"), QStringLiteral("Date"),
                                      QStringLiteral("DateTime"), QStringLiteral("Float"), QStringLiteral("Integer"),
                                      QStringLiteral("SmallInt"), QStringLiteral("String"), QStringLiteral("Time"),
                                      QStringLiteral("Word")};
    return Names;
}

QStringList ParamValueSuggestions(const QString& TypeName)
{
    const TFormatSettings& Fs = UserFormatSettings();
    QStringList List;
    if (TypeName == u"Boolean") {
        List << QStringLiteral("True") << QStringLiteral("False");
    } else if (TypeName == u"Date") {
        for (int Kind = 0; Kind < 4; ++Kind)
            List << DateToStr(PeriodBoundaryDate(Kind), Fs);
        List << TodayText() << YesterdayText() << TomorrowText();
    } else if (TypeName == u"DateTime") {
        for (int Kind = 0; Kind < 4; ++Kind)
            List << DateTimeToStr(PeriodBoundaryDate(Kind), Fs);
        List << NowText() << YesterdayText() << TomorrowText();
    } else if (TypeName == u"Time") {
        List << NowText();
    }
    return List;
}

// Text is the content before Key is inserted. The filter counts signs and separators but does not
// look at the cursor position, so it restricts keys and does not prove that the whole text is a
// number.
bool ParamKeyAccepted(const QString& TypeName, const QString& Text, QChar Key)
{
    const bool Numeric = TypeName == u"Float" || TypeName == u"Integer" || TypeName == u"SmallInt" || TypeName == u"Word";
    // Codes below 32 are editing keys such as Backspace (8) and Enter (13), which would stop
    // working in numeric boxes if they were refused.
    if (!Numeric || Key.unicode() < 32)
        return true;
    if (Key >= u'0' && Key <= u'9')
        return true;
    if (Key == u'-')
        return TypeName != u"Word" && !Text.contains(u'-');
    // With a comma as the user's separator, "1,5" can be typed for a Float while "." is refused,
    // and the integer types refuse both.
    const QChar Sep = UserFormatSettings().DecimalSeparator;
    if (Key == Sep)
        return TypeName == u"Float" && !Text.contains(Sep);
    return false;
}

bool IsParamPresetEntry(const QString& TypeName, const QString& Entry)
{
    if (TypeName == u"Date")
        return Entry == TodayText() || Entry == YesterdayText() || Entry == TomorrowText();
    if (TypeName == u"DateTime")
        return Entry == NowText() || Entry == YesterdayText() || Entry == TomorrowText();
    if (TypeName == u"Time")
        return Entry == NowText();
    return false;
}

// The clock is read at the time of the call, so the same entry gives another result on another
// day. One unit is one day: at 14:30, "Yesterday" of a DateTime is 14:30 of the day before, not
// midnight.
QString ParamPresetValue(const QString& TypeName, const QString& Entry)
{
    const TFormatSettings& Fs = UserFormatSettings();
    if (TypeName == u"Date") {
        if (Entry == TodayText())
            return DateToStr(Date(), Fs);
        if (Entry == YesterdayText())
            return DateToStr(Date() - 1, Fs);
        if (Entry == TomorrowText())
            return DateToStr(Date() + 1, Fs);
    } else if (TypeName == u"DateTime") {
        if (Entry == NowText())
            return DateTimeToStr(Now(), Fs);
        if (Entry == YesterdayText())
            return DateTimeToStr(Now() - 1, Fs);
        if (Entry == TomorrowText())
            return DateTimeToStr(Now() + 1, Fs);
    } else if (TypeName == u"Time") {
        if (Entry == NowText())
            return TimeToStr(Time(), Fs);
    }
    return QString();
}

bool ParamValueReadsAsType(TFieldType DataType, const QString& Value)
{
    QVariant Bound;
    // Only the success of the conversion counts here; the converted value in Bound is dropped.
    return SQLParamTextToValue(DataType, Value, Bound);
}

void SetValueBoxEnabled(QComboBox* Box, bool Enabled)
{
    Box->setEnabled(Enabled);
    QWidget* Parent = Box->parentWidget();
    // Starting from the parent's palette instead of the box's own undoes the colours an earlier
    // disabling left behind.
    QPalette Pal = Parent ? Parent->palette() : Box->palette();
    if (!Enabled) {
        const QColor Back = Pal.color(QPalette::Window);
        // All three colour groups are set, so the text stays hidden whether the window is active,
        // inactive or the widget is drawn as disabled.
        for (auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            Pal.setColor(Group, QPalette::Base, Back);
            Pal.setColor(Group, QPalette::Text, Back);
            Pal.setColor(Group, QPalette::ButtonText, Back);
            Pal.setColor(Group, QPalette::Button, Back);
        }
    }
    Box->setPalette(Pal);
    if (QLineEdit* Edit = Box->lineEdit())
        Edit->setPalette(Pal);
    if (Enabled && Parent)
        Box->setFont(Parent->font());
}

bool ParamValueKeyRefused(QObject* Watched, QEvent* Event, QComboBox* Value,
                          const std::function<void(QChar Key, bool& Accept)>& KeyPress)
{
    // The type test comes before the cast below, which is valid only for key events.
    if (Watched != Value->lineEdit() || Event->type() != QEvent::KeyPress)
        return false;
    const QString Text = static_cast<QKeyEvent*>(Event)->text();
    // Arrow and function keys carry no text and pass unfiltered. Pasted text does not arrive as
    // single characters either, so it has to be checked when the value is stored.
    if (Text.size() != 1)
        return false;
    bool Accept = true;
    KeyPress(Text[0], Accept);
    return !Accept;
}

void ParamNullToggled(QCheckBox* Null, QComboBox* Value)
{
    const bool Enabled = !Null->isChecked();
    // Enabling comes before the focus call, since a disabled widget cannot take the focus.
    SetValueBoxEnabled(Value, Enabled);
    if (Enabled)
        Value->setFocus();
}
