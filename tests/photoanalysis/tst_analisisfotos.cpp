/*
 * Checks the photo analysis from its small rules up to a whole picture. The first tests feed
 * tables to free functions that translate and filter labels, choose and crop a face, cut text by
 * graphemes, decide what is a document and encode a face print. Others take a photo's record
 * through JSON and back. The last ones paint a plain-coloured picture in a temporary folder and
 * run analizar over it with a scripted vision, which finds its answers by that colour and counts
 * what was asked of it.
 */
#include "VisionGuionada.h"

#include "photoanalysis/AnalisisFotos.h"
#include "photoanalysis/FichaFoto.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace AnalisisFotos;

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot it is named after, which then runs once per row, so column names and types have to
// match what its QFETCH lines ask for.
class TestAnalisisFotos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void traduce_data();
    void traduce();
    void etiquetasPorConfianzaYOrden_data();
    void etiquetasPorConfianzaYOrden();
    void caraMayorPrimeraEnEmpate_data();
    void caraMayorPrimeraEnEmpate();
    void recorteDeLaCara_data();
    void recorteDeLaCara();
    void textoCortadoPorGrafemas_data();
    void textoCortadoPorGrafemas();
    void reglaDelDocumento_data();
    void reglaDelDocumento();
    void huellaIdaYVuelta();
    void huellaQueNoSeLee_data();
    void huellaQueNoSeLee();
    void fichaEnJson_data();
    void fichaEnJson();
    void fichaSinHuellaNoEscribeLaClave();

    void analisisDeUnaFoto_data();
    void analisisDeUnaFoto();
    void laClasificacionTieneLaFotoParaSi();
    void noImagenNoDaFicha();
    void huellaDeLaCaraMayorSobreLaMiniatura();
    void caraPequenaSinHuella();

private:
    QTemporaryDir dir;
};

// The lookup is exact, case included. An identifier that is not in the table comes back with its
// underscores turned to blanks, so Beach, not being beach, stays as it is.
void TestAnalisisFotos::traduce_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("en la tabla") << "beach" << "playa";
    QTest::newRow("tilde") << "mountain" << "montaña";
    QTest::newRow("ultima") << "book" << "libro";
    QTest::newRow("documento") << "document" << "documento";
    QTest::newRow("mayusculas no") << "Beach" << "Beach";
    QTest::newRow("guiones a blancos") << "ice_cream_cone" << "ice cream cone";
    QTest::newRow("fuera sin guiones") << "giraffe" << "giraffe";
    QTest::newRow("vacio") << "" << "";
}

void TestAnalisisFotos::traduce()
{
    QFETCH(QString, id);
    QFETCH(QString, etiqueta);
    QCOMPARE(traducir(id), etiqueta);
}

void TestAnalisisFotos::etiquetasPorConfianzaYOrden_data()
{
    QTest::addColumn<QList<Clasificacion>>("obs");
    QTest::addColumn<QStringList>("esperadas");
    // A label needs a confidence strictly above 0.25. A float holds that value exactly, so beach
    // really sits on the limit and is dropped, while dog at 0.2501 passes.
    QTest::newRow("0.25 justo no entra")
        << QList<Clasificacion>{{"beach", 0.25f}, {"dog", 0.2501f}, {"cat", 0.1f}} << QStringList{"perro"};
    QTest::newRow("todas bajas") << QList<Clasificacion>{{"beach", 0.2f}, {"sky", 0.0f}} << QStringList{};
    QList<Clasificacion> doce;
    const QStringList ids{"sky", "sea", "sand", "grass", "tree", "dog", "cat", "car", "boat", "bird", "fish", "cake"};
    for (const QString &i : ids)
        doce << Clasificacion{i, 0.9f};
    QTest::newRow("doce: las 8 primeras")
        << doce << QStringList{"cielo", "mar", "arena", "hierba", "árbol", "perro", "gato", "coche"};
    // Confidence selects but does not sort: beach at 0.99 stays second because sea was reported
    // before it. The second sea is kept too, since repeats are not merged.
    QTest::newRow("orden del clasificador, repetidas")
        << QList<Clasificacion>{{"sea", 0.3f}, {"low", 0.1f}, {"beach", 0.99f}, {"sea", 0.5f}}
        << QStringList{"mar", "playa", "mar"};
    // The threshold is applied before the limit of eight. Here a and i fall for their 0.1, which
    // lets j in as the eighth, and k, the ninth to pass, is left out.
    QTest::newRow("las bajas no cuentan para las 8")
        << QList<Clasificacion>{{"a", 0.1f}, {"b", 0.9f}, {"c", 0.9f}, {"d", 0.9f}, {"e", 0.9f}, {"f", 0.9f},
                                {"g", 0.9f}, {"h", 0.9f}, {"i", 0.1f}, {"j", 0.9f}, {"k", 0.9f}}
        << QStringList{"b", "c", "d", "e", "f", "g", "h", "j"};
}

void TestAnalisisFotos::etiquetasPorConfianzaYOrden()
{
    QFETCH(QList<Clasificacion>, obs);
    QFETCH(QStringList, esperadas);
    QCOMPARE(etiquetas(obs), esperadas);
}

void TestAnalisisFotos::caraMayorPrimeraEnEmpate_data()
{
    QTest::addColumn<QList<QRectF>>("cajas");
    QTest::addColumn<int>("indice");
    QTest::newRow("ninguna") << QList<QRectF>{} << -1;
    QTest::newRow("una") << QList<QRectF>{{0.1, 0.1, 0.2, 0.2}} << 0;
    // Both areas are the same product, 0.2 by 0.3, so rounding favours neither. A later box has to
    // be strictly larger to win; in the next row index 2 ties with index 1 and loses.
    QTest::newRow("empate: la primera") << QList<QRectF>{{0.1, 0.1, 0.2, 0.3}, {0.5, 0.5, 0.3, 0.2}} << 0;
    QTest::newRow("mayor despues") << QList<QRectF>{{0, 0, 0.1, 0.1}, {0.5, 0.5, 0.3, 0.3}, {0, 0, 0.3, 0.3}} << 1;
}

void TestAnalisisFotos::caraMayorPrimeraEnEmpate()
{
    QFETCH(QList<QRectF>, cajas);
    QFETCH(int, indice);
    QCOMPARE(caraMayor(cajas), indice);
}

// Boxes are fractions measured from the picture's bottom left corner, while the crop is in pixels
// from the top left, so y is turned over: 0.5 with height 0.1 in 600 px gives a top of (1 - 0.5 -
// 0.1) × 600 = 240. The box then grows 1.6 times about its centre: 100×60 at (300, 240) becomes
// 160×96 at (270, 222).
void TestAnalisisFotos::recorteDeLaCara_data()
{
    QTest::addColumn<QRectF>("caja");
    QTest::addColumn<QSize>("imagen");
    QTest::addColumn<QRectF>("esperado");
    QTest::addColumn<bool>("util");
    // 800×600: a face of 100×60 px whose top-left is at (300, 240) px.
    QTest::newRow("en medio") << QRectF(0.375, 0.5, 0.125, 0.1) << QSize(800, 600) << QRectF(270, 222, 160, 96) << true;
    // The grown box would start at (-30, -18). Its corner moves to (0, 0) and its size stays
    // 160×96, so at the top and left edges the crop slides and the face is no longer centred in
    // it.
    QTest::newRow("esquina de arriba a la izquierda")
        << QRectF(0, 0.9, 0.125, 0.1) << QSize(800, 600) << QRectF(0, 0, 160, 96) << true;
    // At the far edges the crop is cut, not moved. The face starts at (700, 540) and the grown box
    // at (670, 522); what remains up to 800 and 600 is 130×78.
    QTest::newRow("esquina de abajo a la derecha")
        << QRectF(0.875, 0, 0.125, 0.1) << QSize(800, 600) << QRectF(670, 522, 130, 78) << true;
    QTest::newRow("mayor que la imagen") << QRectF(0, 0, 1, 1) << QSize(400, 300) << QRectF(0, 0, 400, 300) << true;
    // 12.5 px grown by 1.6 is exactly 20: not enough.
    QTest::newRow("20 px justos no valen")
        << QRectF(0.5, 0.5, 0.03125, 0.125) << QSize(400, 100) << QRectF(196.25, 33.75, 20, 20) << false;
    // Both sides have to exceed 20 px. The width reaches 160, but 10 px of height grow to just 16,
    // so the crop is refused.
    QTest::newRow("alto pequeno") << QRectF(0.5, 0.5, 0.25, 0.01) << QSize(400, 1000) << QRectF(170, 487, 160, 16)
                                  << false;
}

void TestAnalisisFotos::recorteDeLaCara()
{
    QFETCH(QRectF, caja);
    QFETCH(QSize, imagen);
    QFETCH(QRectF, esperado);
    QFETCH(bool, util);
    const QRectF r = recorteCara(caja, imagen.width(), imagen.height());
    QVERIFY2(qAbs(r.x() - esperado.x()) < 1e-6 && qAbs(r.y() - esperado.y()) < 1e-6
                 && qAbs(r.width() - esperado.width()) < 1e-6 && qAbs(r.height() - esperado.height()) < 1e-6,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    QCOMPARE(recorteUtil(r), util);
}

void TestAnalisisFotos::textoCortadoPorGrafemas_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("grafemasEsperados");
    QTest::addColumn<QString>("cortado");
    const QString eAcento = QStringLiteral("e\u0301");
    QTest::newRow("corto") << "hola" << 4 << "hola";
    QTest::newRow("2000 justos") << QString(2000, 'a') << 2000 << QString(2000, 'a');
    QTest::newRow("2500 a 2000") << QString(2500, 'x') << 2500 << QString(2000, 'x');
    // The letter and its combining accent are two UTF-16 units and one grapheme. A cut that
    // counted units would stop at 1000 letters instead of 2000.
    QTest::newRow("acento compuesto cuenta uno") << eAcento.repeated(2001) << 2001 << eAcento.repeated(2000);
    const QString bandera = QStringLiteral("\U0001F1EA\U0001F1F8");
    // A flag is two code points of two units each and still one grapheme. The 2000 kept are 8000
    // units, with no flag split.
    QTest::newRow("banderas enteras") << bandera.repeated(2002) << 2002 << bandera.repeated(2000);
}

void TestAnalisisFotos::textoCortadoPorGrafemas()
{
    QFETCH(QString, texto);
    QFETCH(int, grafemasEsperados);
    QFETCH(QString, cortado);
    QCOMPARE(grafemas(texto), grafemasEsperados);
    QCOMPARE(primerosGrafemas(texto, maxTexto), cortado);
}

// A document needs more than 40 graphemes of text and no face at all. The row with n and a
// combining tilde has 39 + 2 = 41 units, enough if units were counted, but 40 graphemes, which are
// not.
void TestAnalisisFotos::reglaDelDocumento_data()
{
    QTest::addColumn<qint64>("caras");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("documento");
    QTest::newRow("40 no") << qint64(0) << QString(40, 'a') << false;
    QTest::newRow("41 si") << qint64(0) << QString(41, 'a') << true;
    QTest::newRow("41 con cara no") << qint64(1) << QString(41, 'a') << false;
    QTest::newRow("41 unidades, 40 grafemas") << qint64(0) << QString(39, 'a') + QStringLiteral("n\u0303") << false;
    QTest::newRow("vacio") << qint64(0) << QString() << false;
}

void TestAnalisisFotos::reglaDelDocumento()
{
    QFETCH(qint64, caras);
    QFETCH(QString, texto);
    QFETCH(bool, documento);
    QCOMPARE(esDocumento(caras, texto), documento);
}

void TestAnalisisFotos::huellaIdaYVuelta()
{
    Huella h(128);
    // Values run from -3 to about 15, through zero at i = 21. Most sevenths are not exact in
    // binary, so an encoding that rounded them would fail the exact comparison at the end.
    for (int i = 0; i < 128; ++i)
        h[i] = float(i) / 7.0f - 3.0f;
    const QString t = escribirHuella(h);
    QVERIFY(!t.contains(QLatin1Char('\n')));
    QVERIFY(t.endsWith(QLatin1Char('=')) || t.size() % 4 == 0);
    const auto vuelta = leerHuella(t);
    QVERIFY(vuelta);
    QCOMPARE(*vuelta, h);
}

// leerHuella gives nothing, rather than a partial print, for text that is not a whole one. Some
// rows are valid base64 with the wrong content: eleven other bytes, the first 100 bytes of a good
// print, and a well-formed print of 64 values where 128 are expected.
void TestAnalisisFotos::huellaQueNoSeLee_data()
{
    QTest::addColumn<QString>("texto");
    Huella h(128, 0.5f);
    const QString buena = escribirHuella(h);
    QTest::newRow("vacio") << QString();
    QTest::newRow("no es base64") << QStringLiteral("esto no es base64!!");
    QTest::newRow("salto de linea") << buena.left(20) + QLatin1Char('\n') + buena.mid(20);
    QTest::newRow("otros bytes") << QString::fromLatin1(QByteArray("hola, mundo").toBase64());
    QTest::newRow("corta") << QString::fromLatin1(QByteArray::fromBase64(buena.toLatin1()).left(100).toBase64());
    Huella corta(64, 0.5f);
    QTest::newRow("otra longitud") << escribirHuella(corta);
    // Two characters are replaced and the length kept, so the length alone cannot give this text
    // away. Latin-1 has no euro sign.
    QTest::newRow("fuera de latin1") << buena.left(10) + QStringLiteral("ñ€") + buena.mid(12);
}

void TestAnalisisFotos::huellaQueNoSeLee()
{
    QFETCH(QString, texto);
    QVERIFY(!leerHuella(texto));
}

void TestAnalisisFotos::fichaEnJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valida");
    QTest::addColumn<bool>("conHuella");
    QTest::newRow("completa") << QByteArray(R"({"ruta":"\/f\/a.jpg","etiquetas":["playa"],"texto":"","caras":2,)"
                                           R"("esDocumento":false,"caraHuella":"QUJD"})")
                              << true << true;
    QTest::newRow("sin huella") << QByteArray(R"({"ruta":"/a","etiquetas":[],"texto":"x","caras":0,"esDocumento":true})")
                                << true << false;
    // A null print counts as no print, the same as a missing key. A missing texto, in the next
    // row, makes the whole record invalid.
    QTest::newRow("huella null")
        << QByteArray(R"({"ruta":"/a","etiquetas":[],"texto":"","caras":0,"esDocumento":false,"caraHuella":null})")
        << true << false;
    QTest::newRow("falta texto") << QByteArray(R"({"ruta":"/a","etiquetas":[],"caras":0,"esDocumento":false})")
                                 << false << false;
    QTest::newRow("caras texto")
        << QByteArray(R"({"ruta":"/a","etiquetas":[],"texto":"","caras":"1","esDocumento":false})") << false << false;
    QTest::newRow("caras con decimales")
        << QByteArray(R"({"ruta":"/a","etiquetas":[],"texto":"","caras":1.5,"esDocumento":false})") << false << false;
    QTest::newRow("etiqueta numero")
        << QByteArray(R"({"ruta":"/a","etiquetas":[1],"texto":"","caras":1,"esDocumento":false})") << false << false;
    QTest::newRow("huella numero")
        << QByteArray(R"({"ruta":"/a","etiquetas":[],"texto":"","caras":1,"esDocumento":false,"caraHuella":3})")
        << false << false;
}

void TestAnalisisFotos::fichaEnJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valida);
    QFETCH(bool, conHuella);
    const auto f = FichaFoto::desdeJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(bool(f), valida);
    if (f) {
        QCOMPARE(bool(f->caraHuella), conHuella);
        QCOMPARE(FichaFoto::desdeJson(f->json()), f);
    }
}

void TestAnalisisFotos::fichaSinHuellaNoEscribeLaClave()
{
    // The fields are filled by position: path, labels, text, faces, document mark, print. With no
    // print the key is left out, not written as null.
    FichaFoto f{"/a.jpg", {"playa"}, "", 0, false, std::nullopt};
    QVERIFY(!f.json().contains(QLatin1String("caraHuella")));
    f.caraHuella = QStringLiteral("QUJD");
    QCOMPARE(f.json().value(QLatin1String("caraHuella")).toString(), QStringLiteral("QUJD"));
}

// seLee says whether the vision is asked for text, and texto what the record keeps. Text is read
// when there is no face, whatever the labels, and then dropped unless a label such as receipt or
// book passes the threshold. Keeping it and marking a document are separate decisions: 40
// characters under a receipt are kept, but the photo is not marked.
void TestAnalisisFotos::analisisDeUnaFoto_data()
{
    QTest::addColumn<QList<Clasificacion>>("clases");
    QTest::addColumn<int>("caras");
    QTest::addColumn<QStringList>("lineas");
    QTest::addColumn<bool>("seLee");
    QTest::addColumn<bool>("documento");
    QTest::addColumn<QString>("texto");
    const QList<Clasificacion> recibo{{"receipt", 0.8f}};
    QTest::newRow("recibo de 41") << recibo << 0 << QStringList{QString(41, 'a')} << true << true << QString(41, 'a');
    QTest::newRow("recibo de 40") << recibo << 0 << QStringList{QString(40, 'a')} << true << false << QString(40, 'a');
    // The joining blank counts: 20 + 1 + 20 = 41, just enough for a document.
    QTest::newRow("lineas unidas con un blanco")
        << recibo << 0 << QStringList{QString(20, 'a'), QString(20, 'b')} << true << true
        << QString(20, 'a') + QLatin1Char(' ') + QString(20, 'b');
    QTest::newRow("2500 guarda 2000, documento")
        << recibo << 0 << QStringList{QString(2500, 'b')} << true << true << QString(2000, 'b');
    QTest::newRow("pantallazo con cara: sin texto")
        << QList<Clasificacion>{{"screenshot", 0.9f}} << 1 << QStringList{QString(60, 'c')} << false << false
        << QString();
    QTest::newRow("sin etiqueta de documento: sin texto")
        << QList<Clasificacion>{{"beach", 0.9f}} << 0 << QStringList{QString(60, 'c')} << true << false << QString();
    QTest::newRow("documento bajo el umbral: sin texto")
        << QList<Clasificacion>{{"document", 0.25f}} << 0 << QStringList{QString(60, 'c')} << true << false
        << QString();
    QTest::newRow("libro") << QList<Clasificacion>{{"book", 0.3f}} << 0 << QStringList{QString(60, 'c')} << true
                           << true << QString(60, 'c');
}

void TestAnalisisFotos::analisisDeUnaFoto()
{
    QFETCH(QList<Clasificacion>, clases);
    QFETCH(int, caras);
    QFETCH(QStringList, lineas);
    QFETCH(bool, seLee);
    QFETCH(bool, documento);
    QFETCH(QString, texto);
    VisionGuionada v;
    const QColor color(10, 200, 30);
    QList<QRectF> cajas;
    for (int i = 0; i < caras; ++i)
        cajas << QRectF(0.2, 0.2, 0.5, 0.5);
    // The colour is the key: the vision gives this script for a picture painted in it, so poner
    // and pintar have to be given the same one. The vision is new for each row, so its counts
    // start at zero.
    v.poner(color, {clases, cajas, std::nullopt, lineas});
    const QString ruta = dir.filePath(QStringLiteral("foto.png"));
    QVERIFY(VisionGuionada::pintar(ruta, color));
    const auto f = analizar(ruta, v);
    QVERIFY(f);
    QCOMPARE(f->ruta, ruta);
    QCOMPARE(f->caras, qint64(caras));
    QCOMPARE(v.lecturasDeTexto(), seLee ? 1 : 0);
    QCOMPARE(f->esDocumento, documento);
    QCOMPARE(f->texto, texto);
}

// The classification may let the picture go before it waits for an OCR
// engine: only if the analysis keeps no copy of its own does that free it.
void TestAnalisisFotos::laClasificacionTieneLaFotoParaSi()
{
    class VisionQueMira : public VisionGuionada
    {
    public:
        Clasificado clasificar(ImagenAnalizada imagen) override
        {
            // isDetached is true when no other QImage shares the pixels. The picture comes in by
            // value, so a copy still held by the caller would show here as false. It has to be
            // asked before the move below hands the picture on.
            soloSuya << (!imagen.miniatura.isNull() && imagen.miniatura.isDetached());
            return VisionGuionada::clasificar(std::move(imagen));
        }
        QList<bool> soloSuya;
    };
    VisionQueMira v;
    const QColor color(200, 40, 90);
    v.poner(color, {{{"receipt", 0.8f}}, {}, std::nullopt, {QString(60, 'r')}});
    const QString ruta = dir.filePath(QStringLiteral("suya.png"));
    QVERIFY(VisionGuionada::pintar(ruta, color, QSize(800, 600)));
    const auto f = analizar(ruta, v);
    QVERIFY(f);
    QCOMPARE(v.soloSuya, QList<bool>{true});
    QCOMPARE(f->texto, QString(60, 'r'));
}

void TestAnalisisFotos::noImagenNoDaFicha()
{
    const QString ruta = dir.filePath(QStringLiteral("roto.jpg"));
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The name and the first bytes both promise a JPEG, so it is decoding that fails. Neither this
    // file nor the missing one may reach the classifier.
    f.write("\xFF\xD8\xFF no soy una foto");
    f.close();
    VisionGuionada v;
    QVERIFY(!analizar(ruta, v));
    QVERIFY(!analizar(dir.filePath(QStringLiteral("no-existe.png")), v));
    QCOMPARE(v.clasificaciones(), 0);
}

void TestAnalisisFotos::huellaDeLaCaraMayorSobreLaMiniatura()
{
    // 1600×1200 becomes an 800×600 thumbnail; two faces of equal area: the
    // first reported is printed, from a crop of the thumbnail.
    VisionGuionada v;
    const QColor color(90, 20, 160);
    // In the thumbnail the first face is 100×60 px and the second 80×75, both 6000. The first
    // gives a crop of 160×96 at (270, 222), with the face at (300 - 270, 240 - 222) = (30, 18)
    // inside it. The second would give a crop 128 wide, and the full-size picture one of 320×192.
    v.poner(color, {{{"person", 0.9f}},
                    {QRectF(0.375, 0.5, 0.125, 0.1), QRectF(0.0, 0.0, 0.1, 0.125)},
                    VisionGuionada::huellaDe(7),
                    {}});
    const QString ruta = dir.filePath(QStringLiteral("grande.png"));
    QVERIFY(VisionGuionada::pintar(ruta, color, {1600, 1200}));
    const auto f = analizar(ruta, v);
    QVERIFY(f);
    QCOMPARE(f->caras, qint64(2));
    QCOMPARE(v.tamanosOriginales(), QList<QSize>{QSize(1600, 1200)});
    QCOMPARE(v.recortes(), QList<QSize>{QSize(160, 96)});
    QCOMPARE(v.carasEnRecorte(), QList<QRect>{QRect(30, 18, 100, 60)});
    QVERIFY(f->caraHuella);
    QCOMPARE(leerHuella(*f->caraHuella), VisionGuionada::huellaDe(7));
    QCOMPARE(f->etiquetas, QStringList{"persona"});
}

void TestAnalisisFotos::caraPequenaSinHuella()
{
    VisionGuionada v;
    const QColor color(1, 2, 3);
    // 64×48: a face of 6×4.8 px grows to under 20 px.
    v.poner(color, {{}, {QRectF(0.4, 0.4, 0.1, 0.1)}, VisionGuionada::huellaDe(1), {}});
    const QString ruta = dir.filePath(QStringLiteral("pequena.png"));
    QVERIFY(VisionGuionada::pintar(ruta, color));
    const auto f = analizar(ruta, v);
    QVERIFY(f);
    // The height of 4.8 px grows to 7.68, short of the limit. The face is still counted, but the
    // print scripted for it is not asked for.
    QCOMPARE(f->caras, qint64(1));
    QVERIFY(!f->caraHuella);
    QVERIFY(v.recortes().isEmpty());
}

QTEST_GUILESS_MAIN(TestAnalisisFotos)
#include "tst_analisisfotos.moc"
