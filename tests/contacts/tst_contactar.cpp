/*
 * Tests how phone numbers and mail addresses become URLs, and which of them reach the desktop. The
 * table cases compare the address itself, written out by texto(); the last two run the commands
 * and read the requests that the fake desktop recorded. The fake is put in place before each case
 * and taken away after it.
 */
#include "EscritorioFalso.h"

#include "contacts/Contactar.h"

#include <QtTest>

// The addresses a contact's values become, and what the desktop is asked.
class PruebaContactar : public QObject
{
    Q_OBJECT

    std::shared_ptr<EscritorioFalso> escritorio;

    // A missing address gets a text of its own, so that one string column can hold both outcomes.
    // Full encoding shows the URL in its escaped form.
    static QString texto(const std::optional<QUrl> &u)
    {
        return u ? u->toString(QUrl::FullyEncoded) : QStringLiteral("(nada)");
    }

private Q_SLOTS:
    void init() { escritorio = EscritorioFalso::instalar(); }
    void cleanup() { Escritorio::poner(nullptr); }

    void numeros_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("llamar");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("whatsapp");
        QTest::addColumn<QString>("web");

        QTest::newRow("internacional con blancos y guiones")
            << "+34 612-345 678" << "tel:+34612345678" << "sms:+34612345678"
            << "whatsapp://send?phone=34612345678" << "https://wa.me/34612345678";
        QTest::newRow("nacional con paréntesis y puntos")
            << "(020) 7946.0958" << "tel:02079460958" << "sms:02079460958"
            << "whatsapp://send?phone=02079460958" << "https://wa.me/02079460958";
        // Digits after the letters count too: 600, 111 and the 1 of x=1 make 6001111, while ?, &
        // and # are dropped and cannot split the URL.
        QTest::newRow("letras y signos fuera")
            << "600 ABC 111?x=1&body=hola#frag" << "tel:6001111" << "sms:6001111"
            << "whatsapp://send?phone=6001111" << "https://wa.me/6001111";
        // tel: and sms: keep the plus signs wherever they stand; the two WhatsApp forms take
        // digits only.
        QTest::newRow("varios más, todos guardados") << "++3+4" << "tel:++3+4" << "sms:++3+4"
                                                     << "whatsapp://send?phone=34" << "https://wa.me/34";
        // Without digits tel: and sms: still give an address, but WhatsApp gives none.
        QTest::newRow("sin cifras") << "+ llamar" << "tel:+" << "sms:+" << "(nada)" << "(nada)";
        QTest::newRow("vacío") << "" << "tel:" << "sms:" << "(nada)" << "(nada)";
        QTest::newRow("barra y arroba") << "600/111@evil.es" << "tel:600111" << "sms:600111"
                                        << "whatsapp://send?phone=600111" << "https://wa.me/600111";
    }

    void numeros()
    {
        QFETCH(QString, numero);
        QFETCH(QString, llamar);
        QFETCH(QString, mensaje);
        QFETCH(QString, whatsapp);
        QFETCH(QString, web);
        QCOMPARE(texto(Contactar::direccionLlamar(numero)), llamar);
        QCOMPARE(texto(Contactar::direccionMensaje(numero)), mensaje);
        QCOMPARE(texto(Contactar::direccionWhatsApp(numero)), whatsapp);
        QCOMPARE(texto(Contactar::direccionWhatsAppWeb(numero)), web);
    }

    void correos_data()
    {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("url");

        QTest::newRow("normal") << "ana.lopez+casa@correo.es" << "mailto:ana.lopez+casa@correo.es";
        // A ? opens the headers of a mailto URL, so the value is refused whole and not cut at that
        // point.
        QTest::newRow("adjunto") << "ana@correo.es?attach=/home/ana/.ssh/id_rsa" << "(nada)";
        QTest::newRow("cabecera con &") << "ana@correo.es&bcc=otro@mal.es" << "(nada)";
        // A comma separates recipients in a mailto URL: one value could otherwise write to two
        // people.
        QTest::newRow("segundo destinatario ,") << "ana@correo.es,otro@mal.es" << "(nada)";
        QTest::newRow("segundo destinatario ;") << "ana@correo.es;otro@mal.es" << "(nada)";
        QTest::newRow("escape de ?") << "ana@correo.es%3Fattach=x" << "(nada)";
        QTest::newRow("blanco dentro") << "ana lopez@correo.es" << "(nada)";
        // The value is not trimmed first: one blank at its end is enough to refuse it.
        QTest::newRow("blanco al final") << "ana@correo.es " << "(nada)";
        QTest::newRow("salto de línea") << "ana@correo.es\nBcc: otro@mal.es" << "(nada)";
        QTest::newRow("dos arrobas") << "ana@otro@correo.es" << "(nada)";
        QTest::newRow("sin arroba") << "ana.correo.es" << "(nada)";
        QTest::newRow("sin dominio") << "ana@" << "(nada)";
        QTest::newRow("vacío") << "" << "(nada)";
        QTest::newRow("apóstrofo") << "o'neill@correo.es" << "mailto:o'neill@correo.es";
        // í is the two bytes C3 AD in UTF-8, and each is escaped on its own.
        QTest::newRow("acentos") << QStringLiteral("maría@correo.es") << "mailto:mar%C3%ADa@correo.es";
    }

    void correos()
    {
        QFETCH(QString, correo);
        QFETCH(QString, url);
        QCOMPARE(texto(Contactar::direccionCorreo(correo)), url);
    }

    void loQuePideAlEscritorio()
    {
        using S = Contactar::Salida;
        QCOMPARE(Contactar::llamar(QStringLiteral("+34 600 111 222")), S::abierta);
        QCOMPARE(Contactar::correo(QStringLiteral("ana@correo.es")), S::abierta);
        QCOMPARE(Contactar::whatsapp(QStringLiteral("600 111 222")), S::abierta);
        // A refused value returns nada and leaves no request, so the five calls give the three
        // entries below.
        QCOMPARE(Contactar::correo(QStringLiteral("ana@correo.es?attach=x")), S::nada);
        QCOMPARE(Contactar::whatsapp(QStringLiteral("+")), S::nada);
        QCOMPARE(escritorio->pedidos, (QStringList{QStringLiteral("abrir tel:+34600111222"),
                                                   QStringLiteral("abrir mailto:ana@correo.es"),
                                                   QStringLiteral("abrir whatsapp://send?phone=600111222")}));
    }

    void sinPrograma()
    {
        using S = Contactar::Salida;
        // No WhatsApp here: its web chat opens in the browser instead.
        escritorio->sinPrograma = {QStringLiteral("whatsapp"), QStringLiteral("sms")};
        QCOMPARE(Contactar::whatsapp(QStringLiteral("+34 600 111 222")), S::abierta);
        QCOMPARE(Contactar::mensaje(QStringLiteral("600 111 222")), S::sinPrograma);
        // With https gone as well, both ways to WhatsApp fail. Failed attempts are not recorded,
        // so the list keeps only the web chat opened earlier.
        escritorio->sinPrograma << QStringLiteral("https");
        QCOMPARE(Contactar::whatsapp(QStringLiteral("600")), S::sinPrograma);
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("abrir https://wa.me/34600111222")});
    }
};

// These cases make no widget, so a main with a QCoreApplication is enough and no display is
// needed.
QTEST_GUILESS_MAIN(PruebaContactar)
#include "tst_contactar.moc"
