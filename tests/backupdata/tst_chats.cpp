/*
 * Checks how chat text files become messages, how a folder of chats is listed, and how messages
 * are turned back into plain text or a PDF. The parsing and layout tests compare values directly,
 * the layout ones from made-up line sizes that need no font. The PDF tests reopen the produced
 * bytes with QPdfDocument and look at text, letter positions and rendered pixels. The last test
 * puts links and a named pipe among the chats and runs the reading on a worker thread, so that a
 * blocked open shows up as a failed check.
 */
#include "Capturas.h"
#include "backupdata/CarpetaDatos.h"
#include "backupdata/Lectores.h"
#include "backupdata/chats/Conversacion.h"
#include "backupdata/chats/ExportarPDF.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void escribir(const QString &ruta, const QByteArray &bytes)
{
    QFile f(ruta);
    // QVERIFY returns from the function it stands in, so a failed open is recorded as a failure
    // but the calling test still runs its next line.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lets go of whoever is stuck opening a pipe for reading, so that a failure
// ends its test instead of hanging it.
void soltarTubo(const QString &tubo)
{
    // With O_NONBLOCK this open fails at once when nobody has the pipe open for reading, which is
    // the good case. When a reader is blocked in its own open, this one succeeds and wakes it;
    // closing the descriptor then gives that reader an end of file.
    const int fd = ::open(QFile::encodeName(tubo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

// Runs `trabajo` on a worker; true when it ended within a bound far above
// what it needs, pipes let go either way.
template<typename F>
bool acabaSinEsperar(F trabajo, const QStringList &tubos)
{
    QFuture<void> f = QtConcurrent::run(trabajo);
    // The outcome is taken before the pipes are let go. Afterwards even a stuck reader finishes,
    // so asking later would hide the wait this function is meant to detect.
    const bool acabo = esperar([&] { return f.isFinished(); });
    for (const QString &t : tubos)
        soltarTubo(t);
    // The work passed in captures the test's local variables by reference, so the worker must have
    // ended before this returns and those variables can go.
    f.waitForFinished();
    return acabo;
}

QPdfDocument *cargarPdf(const QByteArray &bytes, QObject *padre)
{
    // The document reads from the buffer rather than from a copy handed to it, so both get the
    // same parent and the buffer stays open. The caller keeps `padre` alive for as long as it uses
    // the returned document.
    auto *buffer = new QBuffer(padre);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    auto *doc = new QPdfDocument(padre);
    doc->load(buffer);
    return doc;
}

// Where the first letter of `palabra` was drawn on the page, from the PDF's
// own text. The reader may put a line break between any two letters it
// takes for separate lines; those are not the message's.
QRectF cajaDe(QPdfDocument &doc, int pagina, const QString &palabra)
{
    // The search runs on a copy of the text without line breaks, while `origen` keeps where each
    // remaining letter stood. For "ho\r\nla" the copy is "hola" and `origen` is 0, 1, 4, 5, so a
    // match at 2 is looked up on the page as index 4.
    const QString todo = doc.getAllText(pagina).text();
    QString limpio;
    QList<int> origen;
    for (int i = 0; i < todo.size(); ++i) {
        if (todo.at(i) != QLatin1Char('\r') && todo.at(i) != QLatin1Char('\n')) {
            limpio += todo.at(i);
            origen << i;
        }
    }
    const qsizetype i = limpio.indexOf(palabra);
    // The empty rectangle stands for "not found"; callers test isEmpty() before they use a
    // position. Of several matches the first one counts, so a test's words should not also appear
    // in the title.
    if (i < 0)
        return {};
    return doc.getSelectionAtIndex(pagina, origen.at(i), 1).boundingRectangle();
}

Mensaje mensaje(const QString &texto, bool mio = false)
{
    Mensaje m;
    m.mio = mio;
    // The same pair the reader yields for an own message: `mio` set and "YO" as the name. Tests
    // that skip the reader thus feed the PDF what it would get from a file.
    m.quien = mio ? QStringLiteral("YO") : QStringLiteral("Ana");
    m.cuando = QStringLiteral("05/03/2024 18:42");
    m.texto = texto;
    return m;
}

ExportarPDF::Medida medida(bool mio, int lineas, qreal ancho = 50, qreal alto = 15)
{
    // Holds just the sizes of the text lines. The room for name, time and padding is added by
    // `disponer`, which is what the layout table checks.
    ExportarPDF::Medida m{mio, {}};
    for (int i = 0; i < lineas; ++i)
        m.lineas.append(QSizeF(ancho, alto));
    return m;
}

}

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. The class has no fields, so a test can be
// run alone or in another order.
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
    void pdfSaltosDeLinea_data();
    void pdfSaltosDeLinea();
    void pdfDibujaLosEmoji();
    void pdfAvanzaYSePuedeParar();
    void soloFicherosDeLaCarpetaSinEsperar();
};

void TestChats::lineas_data()
{
    QTest::addColumn<QString>("linea");
    QTest::addColumn<bool>("mio");
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("cuando");
    QTest::addColumn<QString>("texto");

    QTest::newRow("propio") << "[05/03/2024 18:42] YO: hola" << true << "YO" << "05/03/2024 18:42" << "hola";
    // The name ends at the first colon after the bracket; the one in "8:30" stays in the text.
    QTest::newRow("ajeno con dos puntos en el texto")
        << "[05/03/2024 18:43] Ana: ¿vienes? son las 8:30" << false << "Ana" << "05/03/2024 18:43"
        << "¿vienes? son las 8:30";
    // The colon inside the brackets does not count as the end of a name, so without another one
    // the whole rest of the line is text and the name is empty.
    QTest::newRow("sin dos puntos") << "[05/03/2024 18:42] hola" << false << "" << "05/03/2024 18:42" << "hola";
    QTest::newRow("todo vacío") << "[]: hola" << false << "" << "" << "hola";
    QTest::newRow("solo la hora") << "[05/03/2024 18:42]" << false << "" << "05/03/2024 18:42" << "";
    // The blank before the colon stays in the name, and "YO " is not equal to "YO". An own message
    // needs those two capitals exactly.
    QTest::newRow("YO con blanco no es mío") << "[x] YO : hola" << false << "YO " << "x" << "hola";
    QTest::newRow("yo en minúsculas no es mío") << "[x] yo: hola" << false << "yo" << "x" << "hola";
    QTest::newRow("nombre con dos puntos") << "[x] Cena: viernes: vale" << false << "Cena" << "x" << "viernes: vale";
    // Blanks between the bracket and the name go, and so do those at both ends of the text, unlike
    // the blank before the colon two rows above.
    QTest::newRow("blancos alrededor") << "[x]   \tAna:   hola  " << false << "Ana" << "x" << "hola";
    QTest::newRow("fecha vacía") << "[] YO: hola" << true << "YO" << "" << "hola";
    QTest::newRow("hora sin recortar") << "[ x ] Ana: a" << false << "Ana" << " x " << "a";
    // The carriage return left over from a CR LF file goes with the trailing blanks, so it never
    // reaches the message.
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
    // Seven lines with something in them give three messages. "cabecera suelta" comes before the
    // first bracketed line and has no message to join, so it is dropped; "d" joins "c" with a line
    // feed, and the final line break adds nothing.
    const QString texto = QStringLiteral("cabecera suelta\n\n[1] Ana: a\n\n  b  \n[foto] en la playa\n[2] YO: c\nd\n");
    const QList<Mensaje> m = Conversacion::leerMensajes(texto);
    QCOMPARE(m.size(), 3);
    QCOMPARE(m.at(0).texto, QStringLiteral("a\n  b  "));   // empty line lost, blanks of a continuation kept
    QCOMPARE(m.at(1).cuando, QStringLiteral("foto"));       // a continuation that looks like a message starts one
    QCOMPARE(m.at(1).quien, QString());
    QCOMPARE(m.at(1).texto, QStringLiteral("en la playa"));
    QVERIFY(m.at(2).mio);
    QCOMPARE(m.at(2).texto, QStringLiteral("c\nd"));
    // Two messages from one reading must be told apart by id, whatever their text.
    QVERIFY(m.at(0).id != m.at(1).id);
    QVERIFY(Conversacion::leerMensajes(QStringLiteral("\n\n\n")).isEmpty());
}

void TestChats::listarOrdenaYFiltra()
{
    QTemporaryDir dir;
    // Two entries must not come back: "notas.TXT", because the extension is matched with its case,
    // and the folder "sub.txt" made below, because its name fits but it is no file.
    for (const char *n : {"Ana.txt", "Ana María.txt", "zeta.txt", "Álvaro.txt", "Zoe.txt", "notas.TXT", "Ana.informe.txt"})
        escribir(dir.filePath(QString::fromUtf8(n)), "[x] Ana: hola");
    QDir().mkpath(dir.filePath(QStringLiteral("sub.txt")));
    const auto chats = Conversacion::listar(dir.path());
    QVERIFY(chats);
    // The expected order is by character code, not by language. A space (0x20) sorts before a dot
    // (0x2E), so "Ana María.txt" leads; capital Z comes before small z, and Á (0xC1) after both.
    QStringList nombres;
    for (const Conversacion &c : *chats) {
        nombres << c.nombre;
        // Listing gives names only. The messages stay unread and `cargada` stays false, so a large
        // folder can be listed without parsing its chats.
        QVERIFY(!c.cargada);
        QVERIFY(c.mensajes.isEmpty());
    }
    // By the whole name: "Ana.informe.txt" comes before "Ana.txt" (i before t).
    QCOMPARE(nombres, (QStringList{QStringLiteral("Ana María"), QStringLiteral("Ana.informe"), QStringLiteral("Ana"),
                                   QStringLiteral("Zoe"), QStringLiteral("zeta"), QStringLiteral("Álvaro")}));
    // A folder that is not there gives no value at all, which a caller can tell from a list
    // without chats.
    QVERIFY(!Conversacion::listar(dir.filePath(QStringLiteral("no-existe"))));
}

void TestChats::ficheroNoUtf8NoSeLee()
{
    QTemporaryDir dir;
    // The bytes F1 F3 are "ñó" in Latin-1 but no valid UTF-8: F1 announces continuation bytes and
    // F3 is not one. The whole file is refused instead of being read with replacement characters.
    escribir(dir.filePath(QStringLiteral("a.txt")), "[x] Ana: ca\xf1\xf3n");
    QVERIFY(!Conversacion::leerFichero(dir.filePath(QStringLiteral("a.txt"))));
    QVERIFY(!Conversacion::leerFichero(dir.filePath(QStringLiteral("falta.txt"))));
    escribir(dir.filePath(QStringLiteral("b.txt")), "");
    // An empty file is a readable chat with no messages, so it gives a value holding an empty
    // list, unlike the two failures above.
    const auto vacio = Conversacion::leerFichero(dir.filePath(QStringLiteral("b.txt")));
    QVERIFY(vacio);
    QVERIFY(vacio->isEmpty());
}

void TestChats::comoTexto()
{
    const auto m = Conversacion::leerMensajes(
        QStringLiteral("[05/03/2024 18:42] YO: hola\n[05/03/2024 18:43] Ana: qué tal\nsegunda"));
    // The brackets go, "YO" is written "Yo", and a continuation line keeps no prefix. Messages are
    // joined by one line feed, with none after the last.
    QCOMPARE(Conversacion::comoTexto(m),
             QStringLiteral("05/03/2024 18:42 Yo: hola\n05/03/2024 18:43 Ana: qué tal\nsegunda"));
    QCOMPARE(Conversacion::comoTexto({}), QString());
}

void TestChats::disposicion_data()
{
    // Boxes are in points. A bubble is as wide as its widest line plus 24, at least 90, and as
    // high as its lines plus 30, with 13 more when it carries a name. One line of 50 by 15 gives
    // 50 + 24 = 74, raised to 90, and a height of 45, or 58 from someone else.
    QTest::addColumn<QList<ExportarPDF::Medida>>("medidas");
    QTest::addColumn<int>("paginas");
    QTest::addColumn<QList<QRectF>>("cajas");
    QTest::addColumn<QList<int>>("paginaDeCada");

    // No messages still make one page, so the PDF of an empty chat is a valid document.
    QTest::newRow("vacío") << QList<ExportarPDF::Medida>{} << 1 << QList<QRectF>{} << QList<int>{};
    // Text 50 wide: 74 + 24 is below the least width, so 90, ending at 555.
    QTest::newRow("propio corto") << QList<ExportarPDF::Medida>{medida(true, 1)} << 1
                                  << QList<QRectF>{QRectF(465, 74, 90, 45)} << QList<int>{0};
    // The second top is 74 + 58 + 10 = 142: the first bubble's height and a gap of 10 between
    // bubbles.
    QTest::newRow("ajeno: 13 más alto, a la izquierda")
        << QList<ExportarPDF::Medida>{medida(false, 1), medida(true, 1)} << 1
        << QList<QRectF>{QRectF(40, 74, 90, 58), QRectF(465, 142, 90, 45)} << QList<int>{0, 0};
    // Heights are added up before rounding: 3 × 14.2 = 42.6 becomes 43, where rounding each line
    // up first would give 45. The width is not rounded: 346.8 + 24 = 370.8.
    QTest::newRow("largo: ancho máximo, alto redondeado")
        << QList<ExportarPDF::Medida>{medida(true, 3, 346.8, 14.2)} << 1
        << QList<QRectF>{QRectF(555 - 370.8, 74, 370.8, 43 + 30)} << QList<int>{0};
    // 74 + 13 × 55 = 789; the 14th bubble (45 + 10) would pass 802.
    QList<ExportarPDF::Medida> catorce;
    QList<QRectF> cajas;
    QList<int> paginas;
    // The bubble with i = 12 starts at 734 and ends, gap included, at 789, so it stays. The next
    // would reach 844 and moves to page 1, where it starts at 40 and not at 74, since the first
    // page alone keeps room for the heading.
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
        // A bubble that fits on a page is a single piece, so it carries its time, and its name too
        // when the message is someone else's. `mensaje` is the index into the measures given.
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
        // The gap below a bubble counts as part of the room it needs, the same sum that decides
        // the page break.
        QVERIFY2(p.caja.bottom() + ExportarPDF::kHueco <= ExportarPDF::kLimite, "a bubble runs off its page");
        QVERIFY(p.caja.top() >= (p.pagina == 0 ? ExportarPDF::kCursorPrimera : ExportarPDF::kMargen));
    }
    // A page offers 762 points, from 40 to 802. Two hold 1524, less than the 1800 of text alone,
    // so at least three pieces are needed.
    QVERIFY(largo.size() >= 3);
    int lineas = 0;
    for (int i = 0; i < largo.size(); ++i) {
        // Each piece starts at the line where the previous one ended, so no line is lost or drawn
        // twice at a page break.
        QCOMPARE(largo.at(i).primeraLinea, lineas);
        lineas += largo.at(i).lineas;
        // The name goes on the first piece and the time on the last; a piece between them has
        // neither.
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
    // The short message that follows fits below the tail of the long one, so the split does not
    // force another page.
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
        // Minutes are padded to two digits, so i = 7 gives "18:07", the shape of the times in the
        // chat files.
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
    // Declared before the document so that it is destroyed after it; the document reads from this
    // buffer.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QCOMPARE(doc.status(), QPdfDocument::Status::Ready);
    QVERIFY2(doc.pageCount() >= 5, qPrintable(QString::number(doc.pageCount())));
    // A4 in points, 595.28 by 841.89, rounded to whole numbers.
    QCOMPARE(doc.pagePointSize(0).toSize(), QSize(595, 842));
    QString todo;
    for (int p = 0; p < doc.pageCount(); ++p)
        todo += doc.getAllText(p).text();
    QVERIFY(todo.contains(QStringLiteral("mensaje número 39")));
    // The " de" after the number pins the whole number. The first and last lines of the letter
    // show that nothing is cut off at either end of the split bubble.
    QVERIFY(todo.contains(QStringLiteral("renglón 0 de")));
    QVERIFY(todo.contains(QStringLiteral("renglón 149 de")));
    QVERIFY(todo.contains(QStringLiteral("finaldelacarta")));
    const QImage primera = doc.render(0, QSize(595 * 2, 842 * 2));
    QVERIFY(!primera.isNull());
    primera.save(Capturas::ruta(QStringLiteral("brezal-chat-pdf-1.png")));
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
    // The chat's name is drawn as the heading even when there is no message below it.
    QVERIFY(doc.getAllText(0).text().contains(QStringLiteral("Nadie")));
}

// A line break inside a message starts a new line of the bubble, at its left
// edge; an empty line leaves a line's room.
void TestChats::pdfSaltosDeLinea_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("arriba");
    QTest::addColumn<QString>("abajo");
    // How many line heights the word `abajo` must lie below `arriba`.
    QTest::addColumn<int>("renglones");
    QTest::newRow("salto") << "son las 8:30\nsegunda línea" << "son" << "segunda" << 1;
    // CR LF counts as one break; taken as two it would leave an empty line and fail the distance
    // check.
    QTest::newRow("CR LF") << "primera\r\nsegunda" << "primera" << "segunda" << 1;
    QTest::newRow("línea vacía") << "arriba\n\nabajo" << "arriba" << "abajo" << 2;
}

void TestChats::pdfSaltosDeLinea()
{
    QFETCH(QString, texto);
    QFETCH(QString, arriba);
    QFETCH(QString, abajo);
    QFETCH(int, renglones);
    // Own and foreign bubbles stand at opposite sides of the page, and the new line must follow
    // the left edge of its bubble in both.
    for (const bool mio : {false, true}) {
        QObject dueno;
        QPdfDocument *doc = cargarPdf(ExportarPDF::pdf({mensaje(texto, mio)}, QStringLiteral("Chat")), &dueno);
        QCOMPARE(doc->status(), QPdfDocument::Status::Ready);
        const QRectF a = cajaDe(*doc, 0, arriba);
        const QRectF b = cajaDe(*doc, 0, abajo);
        QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(doc->getAllText(0).text()));
        // A line of the 12-point text is about 14 points high.
        const qreal baja = b.top() - a.top();
        // One line must fall between 11 and 18 points, two between 22 and 36. The ranges do not
        // touch, so a missing or an extra line is noticed while the font's exact height is left
        // open.
        QVERIFY2(baja > renglones * 11 && baja < renglones * 18,
                 qPrintable(QStringLiteral("%1 baja %2 puntos").arg(abajo).arg(baja)));
        QVERIFY2(qAbs(b.left() - a.left()) < 1, "the new line starts at the bubble's left edge");
    }
}

// Colour emoji come from a bitmap font: they are in the page as pictures.
void TestChats::pdfDibujaLosEmoji()
{
    QObject dueno;
    // Avocados: newer than the outline fonts' emoji, so only the colour font has them.
    QPdfDocument *doc =
        cargarPdf(ExportarPDF::pdf({mensaje(QStringLiteral("hola 🥑🥑🥑 fin"))}, QStringLiteral("Chat")), &dueno);
    QCOMPARE(doc->status(), QPdfDocument::Status::Ready);
    const QRectF hola = cajaDe(*doc, 0, QStringLiteral("hola"));
    const QRectF fin = cajaDe(*doc, 0, QStringLiteral("fin"));
    QVERIFY(!hola.isEmpty() && !fin.isEmpty());
    const QImage pagina = doc->render(0, QSize(595 * 2, 842 * 2)).convertToFormat(QImage::Format_RGB32);
    // Between "hola" and "fin", on their line: coloured pixels, which neither
    // the bubble, the page nor the text have.
    int deColor = 0;
    // Page points times two are pixels in this picture. Six pixels more above and below take in
    // emoji that are taller than the letter measured.
    for (int y = int(hola.top() * 2) - 6; y < int(hola.bottom() * 2) + 6; ++y) {
        // The box found for "hola" covers just its first letter, so the scan starts 50 pixels, 25
        // points, further right to get past the word.
        for (int x = int(hola.left() * 2) + 50; x < int(fin.left() * 2); ++x) {
            // Saturation goes from 0 to 255 and is 0 for black, white and grey, so smoothed letter
            // edges do not count.
            if (pagina.pixelColor(x, y).hsvSaturation() > 100)
                ++deColor;
        }
    }
    QVERIFY2(deColor > 100, qPrintable(QString::number(deColor)));
}

void TestChats::pdfAvanzaYSePuedeParar()
{
    QList<Mensaje> mensajes;
    for (int i = 0; i < 30; ++i)
        mensajes << mensaje(QStringLiteral("mensaje %1").arg(i), i % 2);
    // A message of 400 lines runs over several pages yet counts as one message in the progress
    // below.
    mensajes << mensaje(QStringList(400, QStringLiteral("renglón de una carta larga")).join(QLatin1Char('\n')));
    ExportarPDF::Avance avance;
    QVERIFY(ExportarPDF::pdf(mensajes, QStringLiteral("Ana"), &avance).startsWith("%PDF"));
    // Each message counts twice towards the total: 31 messages make 62 steps. A progress display
    // can rely on `hechos` reaching exactly that number.
    QCOMPARE(avance.total.load(), qint64(2 * mensajes.size()));
    QCOMPARE(avance.hechos.load(), avance.total.load());

    ExportarPDF::Avance parado;
    parado.parar = true;
    QVERIFY(ExportarPDF::pdf(mensajes, QStringLiteral("Ana"), &parado).isEmpty());
    // With the flag set beforehand the work ends after one step of the 62, and the result is empty
    // rather than a PDF cut short.
    QCOMPARE(parado.hechos.load(), qint64(1));
}

// Links out of the folder are no chats, and a named pipe under a chat's name is
// neither listed nor waited on: not by the reader, not by the page written at
// the end of every extraction.
void TestChats::soloFicherosDeLaCarpetaSinEsperar()
{
    QTemporaryDir raiz;
    const QString datos = raiz.filePath(QStringLiteral("Mis datos"));
    const QString carpeta = CarpetaDatos::carpetaMensajes(datos);
    QVERIFY(QDir().mkpath(carpeta));
    escribir(carpeta + QStringLiteral("/Ana.txt"), "[x] Ana: hola");
    escribir(raiz.filePath(QStringLiteral("ajeno.txt")), "[x] Otro: SECRETO DE FUERA");
    QVERIFY(QFile::link(raiz.filePath(QStringLiteral("ajeno.txt")), carpeta + QStringLiteral("/Fuera.txt")));
    // A link whose target lies inside the folder still counts as a chat, so what decides is where
    // a link leads and not that it is one.
    QVERIFY(QFile::link(carpeta + QStringLiteral("/Ana.txt"), carpeta + QStringLiteral("/Dentro.txt")));
    const QString tubo = carpeta + QStringLiteral("/Tubo.txt");
    QCOMPARE(::mkfifo(QFile::encodeName(tubo).constData(), 0600), 0);

    const auto chats = Conversacion::listar(carpeta);
    QVERIFY(chats);
    QStringList nombres;
    for (const Conversacion &c : *chats)
        nombres << c.nombre;
    QCOMPARE(nombres, (QStringList{QStringLiteral("Ana"), QStringLiteral("Dentro")}));
    QVERIFY(!Conversacion::leerFichero(carpeta + QStringLiteral("/Fuera.txt")));
    QVERIFY(Conversacion::leerFichero(carpeta + QStringLiteral("/Dentro.txt")));

    // Starts out holding a value, so the check that it is empty also proves the reader ran and
    // answered "nothing".
    std::optional<QList<Mensaje>> delTubo{QList<Mensaje>{}};
    QVERIFY2(acabaSinEsperar([&] { delTubo = Conversacion::leerFichero(tubo); }, {tubo}), "the reader waited on a pipe");
    QVERIFY(!delTubo);

    // Starts out empty, the other way round: here the worker has to deliver a value although the
    // pipe stands in the folder.
    std::optional<QString> pagina;
    QVERIFY2(acabaSinEsperar([&] { pagina = Extraccion::chatsEnPagina(datos); }, {tubo}), "the page waited on a pipe");
    QVERIFY(pagina);
    QFile escrita(datos + QLatin1Char('/') + CarpetaDatos::kPagina);
    QVERIFY(escrita.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(escrita.readAll());
    // Finding Ana's text shows that the chats did reach the page; without that, the absence of the
    // outside text would prove nothing.
    QVERIFY(html.contains(QStringLiteral("hola")));
    QVERIFY(!html.contains(QStringLiteral("SECRETO DE FUERA")));
}

// Starts the tests with a GUI application object, which fonts and page rendering need. The include
// after it brings in the code moc generates for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(TestChats)
#include "tst_chats.moc"
