/*
 * Checks that the texts a person reads speak of the computer rather than of a Mac, in two ways.
 * One table compares whole sentences, as the interface classes return them, with the wording
 * expected. The other way reads the sources: each .cpp and .h under `src` goes through `faltas`,
 * which takes the string literals that `literales` finds and tries the patterns of `prohibidas` on
 * them. Because a reader that found nothing would let that walk pass, a table of small snippets
 * tests the reader itself. The helpers share no state but the fixed pattern list, so the tests do
 * not depend on their order.
 */
#include "ui/Cerradura.h"
#include "ui/vistas/VistaBloqueo.h"
#include "ui/vistas/ajustes/PanelAjustes.h"
#include "ui/vistas/paginas/ConfirmarLiberar.h"
#include "ventana/VistaFaltanHerramientas.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The string literals of a C++ source, with the line each starts on; comments,
// character literals and include lines are left out.
QList<std::pair<int, QString>> literales(const QString &fuente)
{
    QList<std::pair<int, QString>> hallados;
    int linea = 1;
    const qsizetype n = fuente.size();
    // True while the current line has shown nothing but blanks, so an indented `#` still opens a
    // directive and a `#` later in the line does not.
    bool inicioDeLinea = true;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = fuente.at(i);
        if (c == QLatin1Char('\n')) {
            ++linea;
            inicioDeLinea = true;
            continue;
        }
        if (inicioDeLinea && c == QLatin1Char('#')) {
            // A preprocessor line: its quoted file name is no text.
            while (i < n && fuente.at(i) != QLatin1Char('\n'))
                ++i;
            // Steps back to the character before the newline: the loop's own `++i` then lands on
            // the newline, and the branch above counts the line. The line comment below ends the
            // same way.
            --i;
            continue;
        }
        if (!c.isSpace())
            inicioDeLinea = false;
        if (c == QLatin1Char('/') && i + 1 < n && fuente.at(i + 1) == QLatin1Char('/')) {
            while (i < n && fuente.at(i) != QLatin1Char('\n'))
                ++i;
            --i;
        } else if (c == QLatin1Char('/') && i + 1 < n && fuente.at(i + 1) == QLatin1Char('*')) {
            i += 2;
            while (i + 1 < n && !(fuente.at(i) == QLatin1Char('*') && fuente.at(i + 1) == QLatin1Char('/'))) {
                // These characters never reach the newline branch at the top of the loop, so the
                // lines are counted here; otherwise later findings would carry too low a number.
                if (fuente.at(i) == QLatin1Char('\n'))
                    ++linea;
                ++i;
            }
            // Leaves `i` on the closing slash, which the loop then steps over.
            ++i;
        } else if (c == QLatin1Char('\'')) {
            // A backslash takes the next character with it, so `'\''` ends at its third quote, and
            // the quote inside `'"'` opens no string.
            for (++i; i < n && fuente.at(i) != QLatin1Char('\''); ++i)
                if (fuente.at(i) == QLatin1Char('\\'))
                    ++i;
        } else if (c == QLatin1Char('"')) {
            // An `R` right before the quote marks a raw literal, where backslashes and inner
            // quotes are plain text.
            const bool crudo = i > 0 && fuente.at(i - 1) == QLatin1Char('R');
            const int empieza = linea;
            QString texto;
            if (crudo) {
                const qsizetype abre = fuente.indexOf(QLatin1Char('('), i);
                // The delimiter between the quote and the parenthesis belongs to the closing mark:
                // `R"x(a)x"` ends at `)x"`, and with no delimiter the mark is `)"`.
                const QString cierre = QLatin1Char(')') + fuente.mid(i + 1, abre - i - 1) + QLatin1Char('"');
                const qsizetype fin = fuente.indexOf(cierre, abre);
                texto = fuente.mid(abre + 1, fin - abre - 1);
                // The count moves on past the newlines in the text, while `empieza` keeps the line
                // where the literal opened.
                linea += int(texto.count(QLatin1Char('\n')));
                i = fin + cierre.size() - 1;
            } else {
                for (++i; i < n && fuente.at(i) != QLatin1Char('"'); ++i) {
                    // The backslash and what follows it are both kept as written, so an escaped
                    // quote does not end the literal and the text is the source's spelling, not
                    // its value.
                    if (fuente.at(i) == QLatin1Char('\\') && i + 1 < n)
                        texto += fuente.at(i++);
                    texto += fuente.at(i);
                }
            }
            // Adjacent literals stay separate entries, each with its own line, though the compiler
            // would join them.
            hallados.append({empieza, texto});
        }
    }
    return hallados;
}

// Words that are false on this system when a person reads them.
const QList<std::pair<const char *, QRegularExpression>> &prohibidas()
{
    // Built on the first call and shared afterwards, so the patterns are not compiled again for
    // each file. The word boundaries keep "Macintosh" out: no boundary lies between its "c" and
    // its "i".
    static const QList<std::pair<const char *, QRegularExpression>> lista = {
        {"el Mac", QRegularExpression(QStringLiteral("\\bMac\\b"))},
        {"Finder", QRegularExpression(QStringLiteral("\\bFinder\\b"))},
        {"el llavero del Mac", QRegularExpression(QStringLiteral("[Ll]lavero (del|de este) (Mac|ordenador)"))},
        {"macOS", QRegularExpression(QStringLiteral("\\bmacOS\\b"))},
    };
    return lista;
}

// Gives one entry for each pattern that matches a literal, not one per literal or per occurrence:
// a text that names the Mac twice still gives one entry for that pattern.
QStringList faltas(const QString &fuente, const QString &nombre)
{
    QStringList encontradas;
    for (const auto &[linea, texto] : literales(fuente))
        for (const auto &[que, patron] : prohibidas())
            if (patron.match(texto).hasMatch())
                encontradas << QStringLiteral("%1:%2 «%3» (%4)").arg(nombre).arg(linea).arg(texto, QString::fromUtf8(que));
    return encontradas;
}

} // namespace

// Qt Test runs the function ending in `_data` first and then the test of the same name once per
// row, so columns and QFETCH names must agree.
class PruebaTextos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void adaptados_data()
    {
        // The texts are asked for while the rows are built; the test itself compares two finished
        // strings.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("cómo se entra") << VistaBloqueo::textoMetodo(Cerradura().metodo())
                                       << QStringLiteral("Para entrar hace falta la contraseña del ordenador.");
        QTest::newRow("sin contraseña") << Cerradura::textoSinAutenticacion()
                                        << QStringLiteral("Este ordenador no tiene huella ni contraseña configuradas.");
        QTest::newRow("privacidad") << VistaBloqueo::textoPrivacidad()
                                    << QStringLiteral("Todo se queda en este ordenador: sin nube y sin cuentas.");
        QTest::newRow("liberar") << ConfirmarLiberar::titulo()
                                 << QStringLiteral("¿Borrar del iPhone lo que ya está en el ordenador?");
        QTest::newRow("herramientas") << VistaFaltanHerramientas::explicacion({QStringLiteral("pymobiledevice3")})
                                      << QStringLiteral("Esta app se apoya en pymobiledevice3, que no encuentro en el ordenador.");
        QTest::newRow("privacidad en ajustes")
            << PanelAjustes::textoPrivacidad()
            << QStringLiteral("Sin nube y sin cuentas. Lo único que sale de aquí es la consulta de si hay una versión "
                              "nueva, al abrir la app, y lo que tú pidas o envíes: la descarga de las listas de "
                              "programas espía cuando las actualizas, el aviso por Telegram cuando termina una copia, "
                              "si lo enciendes, y los mensajes que mandes desde Ayuda.");
        // The 5 must come out as "a los 5 minutos". The row below passes the same method and
        // minutes with false at the end, and expects the sentence for an account without a
        // password.
        QTest::newRow("cerradura en ajustes")
            << PanelAjustes::textoCerraduraPara(Cerradura().metodo(), 5)
            << QStringLiteral("La app se abre con la contraseña del ordenador y se cierra "
                              "sola a los 5 minutos sin usarla. Cada borrado la vuelve a "
                              "pedir, y también desinstalar apps, restaurar una copia, "
                              "apagar o reiniciar el iPhone y ver tus contraseñas guardadas.");
        QTest::newRow("cerradura de una cuenta sin contraseña")
            << PanelAjustes::textoCerraduraPara(Cerradura().metodo(), 5, false)
            << QStringLiteral(
                   "Tu cuenta del ordenador no tiene contraseña, así que la app se abre sin preguntar y no pide "
                   "ninguna antes de borrar: cada borrado solo lleva su propia pregunta.");
    }

    // Texts about the Mac say what is true here: the computer, the system's keyring.
    void adaptados()
    {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(texto, esperado);
    }

    void lector_data()
    {
        QTest::addColumn<QString>("fuente");
        // The number of entries `faltas` returns, which can exceed the number of literals.
        QTest::addColumn<int>("faltas");
        QTest::newRow("un texto con el Mac") << QStringLiteral("auto t = QStringLiteral(\"Copia las fotos al Mac\");") << 1;
        QTest::newRow("Finder en un texto") << QStringLiteral("f(\"Mostrar en el Finder\");") << 1;
        // Two findings from one text: "Mac" as a word, and "Llavero de este Mac" as the keychain.
        QTest::newRow("el llavero del Mac") << QStringLiteral("f(\"Se guarda en el Llavero de este Mac.\");") << 2;
        QTest::newRow("texto partido") << QStringLiteral("f(\"Todo se queda \"\n  \"en este Mac.\");") << 1;
        // Read as an ordinary literal it would end at the quote before Mac, leaving the word
        // outside any text and the count at 0.
        QTest::newRow("texto crudo") << QStringLiteral("f(R\"(en el \"Mac\")\");") << 1;
        QTest::newRow("en un comentario") << QStringLiteral("// lo que ya está en el Mac\nint a;") << 0;
        QTest::newRow("en un bloque de comentario") << QStringLiteral("/* \"el Mac\" */ f(\"bien\");") << 0;
        QTest::newRow("un nombre del código") << QStringLiteral("m.abrirEnFinder(carpeta);") << 0;
        QTest::newRow("la cabecera incluida") << QStringLiteral("#include \"core/Llavero.h\"\n") << 0;
        QTest::newRow("el llavero del iPhone") << QStringLiteral("f(\"no incluyen el Llavero ni Salud\");") << 0;
        QTest::newRow("comillas escapadas") << QStringLiteral("f(\"dijo \\\"hola\\\"\"); // Mac") << 0;
        QTest::newRow("una comilla suelta") << QStringLiteral("char c = '\"'; f(\"en el ordenador\");") << 0;
        QTest::newRow("Macintosh no es el Mac") << QStringLiteral("f(\"Macintosh\");") << 0;
    }

    // The reader of the sources finds texts, and only texts.
    void lector()
    {
        QFETCH(QString, fuente);
        QFETCH(int, faltas);
        // The `::` is needed because the fetched column `faltas` hides the function of that name
        // here.
        const QStringList halladas = ::faltas(fuente, QStringLiteral("prueba"));
        QVERIFY2(halladas.size() == faltas, qPrintable(halladas.join(QLatin1Char('\n'))));
    }

    // No text of the application names the Mac, the Finder or the Mac's keychain.
    void ningunTextoDelMac()
    {
        // The macro is itself a string literal, so the compiler joins it to the relative path.
        const QString raiz = QStringLiteral(BREZAL_RECURSOS_FUENTE "/../../src");
        QVERIFY(QFileInfo(raiz).isDir());
        QStringList todas;
        // Counted apart from the findings, since an empty list of findings says nothing about
        // whether files were read.
        int leidos = 0;
        QDirIterator it(raiz, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Names are relative to `src`, and findings pile up over the whole walk, so one run
            // reports them all instead of stopping at the first file.
            todas << faltas(QString::fromUtf8(f.readAll()), QDir(raiz).relativeFilePath(f.fileName()));
            ++leidos;
        }
        // The walk reached the sources: the window's own file is among them.
        QVERIFY(QFile::exists(raiz + QStringLiteral("/ventana/VistaPrincipal.cpp")));
        QVERIFY(leidos > 1);
        QVERIFY2(todas.isEmpty(), qPrintable(todas.join(QLatin1Char('\n'))));
    }
};

// Supplies a `main` with the application object; the moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(PruebaTextos)
#include "tst_textos.moc"
