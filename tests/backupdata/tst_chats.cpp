#include "backupdata/chats/Conversacion.h"
#include "backupdata/chats/ExportarPDF.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void escribir(const QString &ruta, const QByteArray &bytes)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

ExportarPDF::Medida medida(bool mio, int lineas, qreal ancho = 50, qreal alto = 15)
{
    ExportarPDF::Medida m{mio, {}};
    for (int i = 0; i < lineas; ++i)
        m.lineas.append(QSizeF(ancho, alto));
    return m;
}

}

class TestChats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineas_data();
    void lineas();
    void continuacionesYLineasPerdidas();
    void listarOrdenaYFiltra();
    void ficheroNoUtf8NoSeLee();
    void comoTexto();
    void disposicion_data();
    void disposicion();
    void burbujaMasAltaQueUnaPagina();
    void pdfPaginasYTextoCompleto();
    void pdfVacioTieneUnaPagina();
};

void TestChats::lineas_data()
{
    QTest::addColumn<QString>("linea");
    QTest::addColumn<bool>("mio");
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("cuando");
    QTest::addColumn<QString>("texto");

    QTest::newRow("propio") << "[05/03/2024 18:42] YO: hola" << true << "YO" << "05/03/2024 18:42" << "hola";
    QTest::newRow("ajeno con dos puntos en el texto")
        << "[05/03/2024 18:43] Ana: ¿vienes? son las 8:30" << false << "Ana" << "05/03/2024 18:43"
        << "¿vienes? son las 8:30";
    QTest::newRow("sin dos puntos") << "[05/03/2024 18:42] hola" << false << "" << "05/03/2024 18:42" << "hola";
    QTest::newRow("todo vacío") << "[]: hola" << false << "" << "" << "hola";
    QTest::newRow("solo la hora") << "[05/03/2024 18:42]" << false << "" << "05/03/2024 18:42" << "";
    QTest::newRow("YO con blanco no es mío") << "[x] YO : hola" << false << "YO " << "x" << "hola";
    QTest::newRow("yo en minúsculas no es mío") << "[x] yo: hola" << false << "yo" << "x" << "hola";
    QTest::newRow("nombre con dos puntos") << "[x] Cena: viernes: vale" << false << "Cena" << "x" << "viernes: vale";
    QTest::newRow("blancos alrededor") << "[x]   \tAna:   hola  " << false << "Ana" << "x" << "hola";
    QTest::newRow("fecha vacía") << "[] YO: hola" << true << "YO" << "" << "hola";
    QTest::newRow("hora sin recortar") << "[ x ] Ana: a" << false << "Ana" << " x " << "a";
    QTest::newRow("fin de línea CRLF") << "[x] Ana: hola\r" << false << "Ana" << "x" << "hola";
}

void TestChats::lineas()
{
    QFETCH(QString, linea);
    const QList<Mensaje> m = Conversacion::leerMensajes(linea);
    QCOMPARE(m.size(), 1);
    QTEST(m.first().mio, "mio");
    QTEST(m.first().quien, "quien");
    QTEST(m.first().cuando, "cuando");
    QTEST(m.first().texto, "texto");
}

void TestChats::continuacionesYLineasPerdidas()
{
    const QString texto = QStringLiteral("cabecera suelta\n\n[1] Ana: a\n\n  b  \n[foto] en la playa\n[2] YO: c\nd\n");
    const QList<Mensaje> m = Conversacion::leerMensajes(texto);
    QCOMPARE(m.size(), 3);
    QCOMPARE(m.at(0).texto, QStringLiteral("a\n  b  "));   // empty line lost, blanks of a continuation kept
    QCOMPARE(m.at(1).cuando, QStringLiteral("foto"));       // a continuation that looks like a message starts one
    QCOMPARE(m.at(1).quien, QString());
    QCOMPARE(m.at(1).texto, QStringLiteral("en la playa"));
    QVERIFY(m.at(2).mio);
    QCOMPARE(m.at(2).texto, QStringLiteral("c\nd"));
    QVERIFY(m.at(0).id != m.at(1).id);
    QVERIFY(Conversacion::leerMensajes(QStringLiteral("\n\n\n")).isEmpty());
}

void TestChats::listarOrdenaYFiltra()
{
    QTemporaryDir dir;
    for (const char *n : {"Ana.txt", "Ana María.txt", "zeta.txt", "Álvaro.txt", "Zoe.txt", "notas.TXT", "Ana.informe.txt"})
        escribir(dir.filePath(QString::fromUtf8(n)), "[x] Ana: hola");
    QDir().mkpath(dir.filePath(QStringLiteral("sub.txt")));
    const auto chats = Conversacion::listar(dir.path());
    QVERIFY(chats);
    QStringList nombres;
    for (const Conversacion &c : *chats) {
        nombres << c.nombre;
        QVERIFY(!c.cargada);
        QVERIFY(c.mensajes.isEmpty());
    }
    // By the whole name: "Ana.informe.txt" comes before "Ana.txt" (i before t).
    QCOMPARE(nombres, (QStringList{QStringLiteral("Ana María"), QStringLiteral("Ana.informe"), QStringLiteral("Ana"),
                                   QStringLiteral("Zoe"), QStringLiteral("zeta"), QStringLiteral("Álvaro")}));
    QVERIFY(!Conversacion::listar(dir.filePath(QStringLiteral("no-existe"))));
}

void TestChats::ficheroNoUtf8NoSeLee()
{
    QTemporaryDir dir;
    escribir(dir.filePath(QStringLiteral("a.txt")), "[x] Ana: ca\xf1\xf3n");
    QVERIFY(!Conversacion::leerFichero(dir.filePath(QStringLiteral("a.txt"))));
    QVERIFY(!Conversacion::leerFichero(dir.filePath(QStringLiteral("falta.txt"))));
    escribir(dir.filePath(QStringLiteral("b.txt")), "");
    const auto vacio = Conversacion::leerFichero(dir.filePath(QStringLiteral("b.txt")));
    QVERIFY(vacio);
    QVERIFY(vacio->isEmpty());
}

void TestChats::comoTexto()
{
    const auto m = Conversacion::leerMensajes(
        QStringLiteral("[05/03/2024 18:42] YO: hola\n[05/03/2024 18:43] Ana: qué tal\nsegunda"));
    QCOMPARE(Conversacion::comoTexto(m),
             QStringLiteral("05/03/2024 18:42 Yo: hola\n05/03/2024 18:43 Ana: qué tal\nsegunda"));
    QCOMPARE(Conversacion::comoTexto({}), QString());
}

void TestChats::disposicion_data()
{
    QTest::addColumn<QList<ExportarPDF::Medida>>("medidas");
    QTest::addColumn<int>("paginas");
    QTest::addColumn<QList<QRectF>>("cajas");
    QTest::addColumn<QList<int>>("paginaDeCada");

    QTest::newRow("vacío") << QList<ExportarPDF::Medida>{} << 1 << QList<QRectF>{} << QList<int>{};
    // Text 50 wide: 74 + 24 is below the least width, so 90, ending at 555.
    QTest::newRow("propio corto") << QList<ExportarPDF::Medida>{medida(true, 1)} << 1
                                  << QList<QRectF>{QRectF(465, 74, 90, 45)} << QList<int>{0};
    QTest::newRow("ajeno: 13 más alto, a la izquierda")
        << QList<ExportarPDF::Medida>{medida(false, 1), medida(true, 1)} << 1
        << QList<QRectF>{QRectF(40, 74, 90, 58), QRectF(465, 142, 90, 45)} << QList<int>{0, 0};
    QTest::newRow("largo: ancho máximo, alto redondeado")
        << QList<ExportarPDF::Medida>{medida(true, 3, 346.8, 14.2)} << 1
        << QList<QRectF>{QRectF(555 - 370.8, 74, 370.8, 43 + 30)} << QList<int>{0};
    // 74 + 13 × 55 = 789; the 14th bubble (45 + 10) would pass 802.
    QList<ExportarPDF::Medida> catorce;
    QList<QRectF> cajas;
    QList<int> paginas;
    for (int i = 0; i < 14; ++i) {
        catorce.append(medida(true, 1));
        cajas.append(i < 13 ? QRectF(465, 74 + 55 * i, 90, 45) : QRectF(465, 40, 90, 45));
        paginas.append(i < 13 ? 0 : 1);
    }
    QTest::newRow("salto de página antes de la burbuja") << catorce << 2 << cajas << paginas;
}

void TestChats::disposicion()
{
    QFETCH(QList<ExportarPDF::Medida>, medidas);
    const ExportarPDF::Disposicion d = ExportarPDF::disponer(medidas);
    QTEST(d.paginas, "paginas");
    QList<QRectF> cajas;
    QList<int> paginas;
    for (const ExportarPDF::Pieza &p : d.piezas) {
        cajas << p.caja;
        paginas << p.pagina;
        QVERIFY(p.conHora);
        QCOMPARE(p.conNombre, !medidas.at(p.mensaje).mio);
    }
    QTEST(cajas, "cajas");
    QTEST(paginas, "paginaDeCada");
}

void TestChats::burbujaMasAltaQueUnaPagina()
{
    // 120 lines of 15 points: 1800 points of text, over three pages.
    const QList<ExportarPDF::Medida> medidas{medida(true, 2), medida(false, 120), medida(true, 1)};
    const ExportarPDF::Disposicion d = ExportarPDF::disponer(medidas);
    QList<ExportarPDF::Pieza> largo;
    for (const auto &p : d.piezas) {
        if (p.mensaje == 1)
            largo << p;
        QVERIFY2(p.caja.bottom() + ExportarPDF::kHueco <= ExportarPDF::kLimite, "a bubble runs off its page");
        QVERIFY(p.caja.top() >= (p.pagina == 0 ? ExportarPDF::kCursorPrimera : ExportarPDF::kMargen));
    }
    QVERIFY(largo.size() >= 3);
    int lineas = 0;
    for (int i = 0; i < largo.size(); ++i) {
        QCOMPARE(largo.at(i).primeraLinea, lineas);
        lineas += largo.at(i).lineas;
        QCOMPARE(largo.at(i).conNombre, i == 0);
        QCOMPARE(largo.at(i).conHora, i == largo.size() - 1);
        if (i > 0)
            QCOMPARE(largo.at(i).pagina, largo.at(i - 1).pagina + 1);
        QCOMPARE(largo.at(i).caja.top(), ExportarPDF::kMargen);
    }
    QCOMPARE(lineas, 120);
    // It does not fit under the first message: it starts a page of its own.
    QCOMPARE(d.piezas.first().pagina, 0);
    QCOMPARE(largo.first().pagina, 1);
    QCOMPARE(d.piezas.last().pagina, largo.last().pagina);
    QCOMPARE(d.paginas, largo.last().pagina + 1);
}

void TestChats::pdfPaginasYTextoCompleto()
{
    QList<Mensaje> mensajes;
    for (int i = 0; i < 40; ++i) {
        Mensaje m;
        m.mio = i % 2 == 0;
        m.quien = m.mio ? QStringLiteral("YO") : QStringLiteral("Ana");
        m.cuando = QStringLiteral("05/03/2024 18:%1").arg(i, 2, 10, QLatin1Char('0'));
        m.texto = QStringLiteral("mensaje número %1").arg(i);
        mensajes << m;
    }
    Mensaje largo;
    largo.quien = QStringLiteral("Ana");
    largo.cuando = QStringLiteral("06/03/2024 09:00");
    QStringList lineas;
    for (int i = 0; i < 150; ++i)
        lineas << QStringLiteral("renglón %1 de una carta muy larga").arg(i);
    largo.texto = lineas.join(QLatin1Char('\n')) + QStringLiteral("\nfinaldelacarta");
    mensajes << largo;

    const QByteArray bytes = ExportarPDF::pdf(mensajes, QStringLiteral("Ana"));
    QVERIFY(bytes.startsWith("%PDF"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QCOMPARE(doc.status(), QPdfDocument::Status::Ready);
    QVERIFY2(doc.pageCount() >= 5, qPrintable(QString::number(doc.pageCount())));
    QCOMPARE(doc.pagePointSize(0).toSize(), QSize(595, 842));
    QString todo;
    for (int p = 0; p < doc.pageCount(); ++p)
        todo += doc.getAllText(p).text();
    QVERIFY(todo.contains(QStringLiteral("mensaje número 39")));
    QVERIFY(todo.contains(QStringLiteral("renglón 0 de")));
    QVERIFY(todo.contains(QStringLiteral("renglón 149 de")));
    QVERIFY(todo.contains(QStringLiteral("finaldelacarta")));
    const QImage primera = doc.render(0, QSize(595 * 2, 842 * 2));
    QVERIFY(!primera.isNull());
    primera.save(QDir::tempPath() + QStringLiteral("/brezal-chat-pdf-1.png"));
}

void TestChats::pdfVacioTieneUnaPagina()
{
    const QByteArray bytes = ExportarPDF::pdf({}, QStringLiteral("Nadie"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QCOMPARE(doc.pageCount(), 1);
    QVERIFY(doc.getAllText(0).text().contains(QStringLiteral("Nadie")));
}

QTEST_MAIN(TestChats)
#include "tst_chats.moc"
