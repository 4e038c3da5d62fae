/*
 * Builds the object tree that the streaming tests write and read back, and handles the values that
 * no Q_PROPERTY carries. FillSample sets the fields and links the children; when the component is
 * streamed, DefineProperties gives the filer a read and a write callback for each extra value,
 * under the name that finds it again. WriteMixed and ReadMixed mirror each other's value types, so
 * a change to one needs the same change in the other. FpcSubset is stored in the object by
 * FillSample and consulted later, while writing.
 */
#include "kmStreamSample.h"

TSampleItem::TSampleItem(TCollection* C)
    : TCollectionItem(C), FSubItems(new TCollection(ClassOf<TSampleSubItem>(), this))
{
}

// Copies the contents of the nested collection through its own Assign, since sharing the pointer
// would leave two items with one collection. A null source or one of another class fails the cast
// and goes to the base method.
void TSampleItem::Assign(const TKMPersistent* Source)
{
    if (auto* I = qobject_cast<const TSampleItem*>(Source)) {
        FCaption = I->FCaption;
        FWidth = I->FWidth;
        FVisible = I->FVisible;
        FRatio = I->FRatio;
        FSubItems->Assign(I->FSubItems);
        return;
    }
    TCollectionItem::Assign(Source);
}

TStreamSample::TStreamSample(QObject* AOwner)
    : TKMComponent(AOwner),
      FFont(new TSampleFont(this)),
      FItems(new TCollection(ClassOf<TSampleItem>(), this)),
      FEmptyItems(new TCollection(ClassOf<TSampleItem>(), this)),
      FSub(new TSampleChild(this))
{
    // Sub has the same owner as the children added later; this flag is what sets it apart from
    // them.
    FSub->SetSubComponent(true);
    FSub->SetName(QStringLiteral("Sub"));
}

namespace {

// A list value: integers, strings, identifiers (held as QByteArray) and nested lists.
void WriteMixed(TWriter& W, const QList<QVariant>& List)
{
    W.WriteListBegin();
    for (const QVariant& V : List) {
        // The stored metatype picks the value type, so integers have to be put in as qint64:
        // QVariant(1) holds an int, falls to the default and is written as the string "1".
        switch (V.metaType().id()) {
        case QMetaType::LongLong:
            W.WriteInteger(V.toLongLong());
            break;
        case QMetaType::QByteArray:
            W.WriteIdent(QString::fromLatin1(V.toByteArray()));
            break;
        case QMetaType::QVariantList:
            WriteMixed(W, V.toList());
            break;
        default:
            W.WriteString(V.toString());
        }
    }
    W.WriteListEnd();
}

QList<QVariant> ReadMixed(TReader& R)
{
    QList<QVariant> List;
    R.ReadListBegin();
    while (!R.EndOfList()) {
        switch (R.NextValue()) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            // Four stream widths become one qint64, so the list compares equal to the original
            // whatever width an integer was written in.
            List.append(QVariant(R.ReadInt64()));
            break;
        case vaIdent:
            List.append(QVariant(R.ReadIdent().toLatin1()));
            break;
        case vaList:
            List.append(QVariant(ReadMixed(R)));
            break;
        default:
            List.append(QVariant(R.ReadString()));
        }
    }
    R.ReadListEnd();
    return List;
}

} // namespace

void TStreamSample::DefineProperties(TFiler& Filer)
{
    TKMComponent::DefineProperties(Filer);
    // The last argument tells whether there is anything to store; a zero, of either sign, leaves
    // ExtendedValue out.
    Filer.DefineProperty(
        QStringLiteral("ExtendedValue"), [this](TReader& R) { ExtendedValue = R.ReadFloat(); },
        [this](TWriter& W) { W.WriteFloat(ExtendedValue); }, ExtendedValue != 0);
    Filer.DefineProperty(
        QStringLiteral("DoubleValue"), [this](TReader& R) { DoubleValue = R.ReadDouble(); },
        [this](TWriter& W) { W.WriteDouble(DoubleValue); }, DoubleValue != 0 && !FpcSubset);
    Filer.DefineBinaryProperty(
        QStringLiteral("Blob"), [this](const QByteArray& B) { Blob = B; }, [this](QByteArray& B) { B = Blob; },
        !Blob.isEmpty());
    Filer.DefineProperty(
        QStringLiteral("Secret"), [this](TReader& R) { Secret = R.ReadString(); },
        [this](TWriter& W) { W.WriteString(Secret); }, !Secret.isEmpty());
    Filer.DefineProperty(
        QStringLiteral("NilValue"),
        [this](TReader& R) {
            R.CheckValue(vaNil);
            HasNil = true;
        },
        [](TWriter& W) { W.WriteNil(); }, HasNil);
    Filer.DefineProperty(
        QStringLiteral("NullValue"),
        [this](TReader& R) {
            R.CheckValue(vaNull);
            HasNull = true;
        },
        [](TWriter& W) { W.WriteNull(); }, HasNull && !FpcSubset);
    Filer.DefineProperty(
        QStringLiteral("Mixed"), [this](TReader& R) { Mixed = ReadMixed(R); },
        [this](TWriter& W) { WriteMixed(W, Mixed); }, !Mixed.isEmpty());
}

void RegisterSampleClasses()
{
    RegisterClasses<TStreamSample, TSampleChild, TSampleFont>();
}

// Expects a fresh sample: items and children are added to what S holds, so a second call would
// double them and repeat their names.
void FillSample(TStreamSample& S, bool FpcSubset)
{
    S.FpcSubset = FpcSubset;
    S.SetName(QStringLiteral("Sample1"));
    S.SetTag(-7);
    S.SetInt8Value(-5);
    S.SetInt16Value(-300);
    S.SetInt32Value(-70000);
    // 200, 65535 and 4000000000 do not fit the signed type of their own width; read with the wrong
    // sign, the first would come back as -56.
    S.SetByteValue(200);
    S.SetWordValue(65535);
    S.SetCardValue(4000000000u);
    S.SetInt64Value(-50000000000LL);
    S.SetFlag(true);
    S.SetHidden(true);
    S.SetLetter(QChar(0x20AC));
    S.SetColor(scBlue);
    S.SetStyle(ssBold | ssUnderline);
    S.SetRatio(0.1);
    if (!FpcSubset) {
        S.SetScale(2.75f);
        S.SetCreated(45000.5 + 1.0 / 3);
        S.SetPrice(-1234567);  // -123.4567
    }
    S.SetCaption(QStringLiteral("It's a \"sample\"\tTab"));
    S.SetLongText(QString(300, QLatin1Char('x')) + QStringLiteral("end"));
    S.SetHint(QStringLiteral("Grüße aus Köln"));  // UTF-8 form
    S.SetCache(99);
    S.SetLines({QStringLiteral("first line"), QString(), QStringLiteral("日本語テキスト"),
                QString(70, QLatin1Char('L'))});
    QByteArray Data;
    // The low byte of I * 37 gives a varied pattern: 0, 37, 74 and so on, with 259 at I = 7
    // wrapping to 3.
    for (int I = 0; I < 70; ++I)
        Data.append(char(I * 37));
    S.SetData(Data);
    S.Font()->SetName(QStringLiteral("Arial"));
    S.Font()->SetColor(scGreen);
    S.Font()->SetStyle(ssItalic);

    auto* I1 = static_cast<TSampleItem*>(S.Items()->Add());
    I1->SetCaption(QStringLiteral("First"));
    I1->SetWidth(120);
    I1->SetRatio(-2.5);
    static_cast<TSampleSubItem*>(I1->SubItems()->Add())->SetText(QStringLiteral("nested"));
    auto* I2 = static_cast<TSampleItem*>(S.Items()->Add());
    I2->SetWidth(0);
    I2->SetVisible(false);

    auto* C1 = new TSampleChild(&S);
    C1->SetName(QStringLiteral("Child1"));
    C1->SetCaption(QStringLiteral("one"));
    C1->SetLeft(10);
    auto* C2 = new TSampleChild(&S);
    C2->SetName(QStringLiteral("Child2"));
    C2->SetLink(C1);
    auto* G = new TSampleChild(C2);
    G->SetName(QStringLiteral("Grandchild"));
    G->SetCaption(QStringLiteral("deep"));
    G->SetLink(&S);
    S.SetBuddy(C2);
    S.Sub()->SetCaption(QStringLiteral("sub caption"));

    S.ExtendedValue = 1.0L / 3;
    S.DoubleValue = 1e-300;
    // The length is given because the data starts with a zero byte, where a C string would end.
    S.Blob = QByteArray("\x00\x01\xFE\xFF", 4);
    S.Secret = QString(QChar(0xD800)) + QChar(u'\0') + QStringLiteral("x") + QChar(0xDC00);
    if (FpcSubset)
        S.Secret = QStringLiteral("zero") + QChar(u'\0') + QStringLiteral("char");
    S.HasNil = true;
    S.HasNull = true;
    S.Mixed = {QVariant(qint64(1)), QVariant(qint64(-100000)), QVariant(QStringLiteral("two")),
               QVariant(QByteArray("ident")),
               QVariant(QList<QVariant>{QVariant(qint64(3)), QVariant(QList<QVariant>{})})};
}
