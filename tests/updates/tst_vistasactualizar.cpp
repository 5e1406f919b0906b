#include "Capturas.h"
#include "Banco.h"
#include "ServidorPrueba.h"
#include "ZipDePrueba.h"

#include "insight/CapturaPantalla.h"
#include "platform/Entorno.h"
#include "ui/Colores.h"
#include "ui/vistas/Tema.h"
#include "updates/Actualizador.h"
#include "updates/vistas/FormularioContacto.h"
#include "updates/vistas/TextoLegal.h"
#include "updates/vistas/TiraActualizarOnline.h"
#include "updates/vistas/VistaActualizar.h"
#include "updates/vistas/VistaAyudaLegal.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

QStringList textosDe(const QWidget &w)
{
    QStringList t;
    for (const QLabel *l : w.findChildren<QLabel *>())
        if (l->isVisibleTo(&w) && !l->text().isEmpty())
            t << l->text();
    for (const QPushButton *b : w.findChildren<QPushButton *>())
        if (b->isVisibleTo(&w))
            t << b->text();
    return t;
}

QPushButton *boton(const QWidget &w, const QString &texto)
{
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text() == texto && b->isVisibleTo(&w))
            return b;
    return nullptr;
}

void guardar(QWidget &w, const QString &nombre)
{
    w.resize(700, qMax(500, w.sizeHint().height()));
    QTest::qWait(30);
    const QString ruta = Capturas::ruta(QStringLiteral("actualizar-") + nombre + QStringLiteral(".png"));
    QVERIFY(w.grab().save(ruta));
    qInfo("imagen: %s", qPrintable(ruta));
}

} // namespace

class PruebaVistasActualizar : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::unique_ptr<ServidorPrueba> servidor;

    void ofrecer(const QString &version, const QString &notas)
    {
        const QByteArray m = QStringLiteral("{\"version\":\"%1\",\"url\":\"%2\",\"notas\":\"%3\",\"sha256\":\"%4\"}")
                                 .arg(version, servidor->url(QStringLiteral("/brezal.zip")), notas,
                                      QStringLiteral("00"))
                                 .toUtf8();
        servidor->responder(QStringLiteral("/latest.json"), {200, m});
    }

    static void comprobarYEsperar(Actualizador &a)
    {
        a.comprobar();
        QTRY_VERIFY(a.estado().caso != Actualizador::Estado::comprobando);
    }

private Q_SLOTS:
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        banco = std::make_unique<Banco>();
        servidor = std::make_unique<ServidorPrueba>();
        qputenv("BZ_MANIFEST_URL", servidor->url(QStringLiteral("/latest.json")).toUtf8());
        banco->escribirFichero(banco->raiz() + QStringLiteral("/brezal/bin/brezal"), "x");
        banco->escribirFichero(banco->raiz() + QStringLiteral("/brezal/share/brezal/logo.png"), "x");
        banco->escribirFichero(banco->raiz() + QStringLiteral("/brezal/") + Actualizador::marcaCarpetaPropia(), "");
        Entorno::ponerEjecutable(banco->raiz() + QStringLiteral("/brezal/bin/brezal"));
    }

    void cleanup()
    {
        servidor.reset();
        banco.reset();
    }

    void textoProgreso_data()
    {
        QTest::addColumn<QString>("fase");
        QTest::addColumn<double>("progreso");
        QTest::addColumn<QString>("texto");
        QTest::newRow("42") << "Descargando" << 0.42 << "Descargando… 42%";
        QTest::newRow("0.999 no redondea") << "Descargando" << 0.999 << "Descargando… 99%";
        QTest::newRow("0.29 es 28") << "Descargando" << 0.29 << "Descargando… 28%";
        QTest::newRow("entera") << "Descargando" << 1.0 << "Descargando… 100%";
        QTest::newRow("verificando") << "Verificando" << 0.5 << "Verificando… 50%";
        QTest::newRow("instalando") << "Instalando" << 0.5 << "Instalando… la app se reiniciará sola en un momento.";
        // Ready, while the question whether to quit is still open: not installing yet.
        QTest::newRow("esperando") << "Esperando" << 1.0
                                   << "Lista para instalar. Espera a que respondas a la pregunta: para instalarla la "
                                      "app se cierra, y hay algo en marcha.";
    }

    void textoProgreso()
    {
        QFETCH(QString, fase);
        QFETCH(double, progreso);
        QFETCH(QString, texto);
        QCOMPARE(VistaActualizar::textoProgreso(fase, progreso), texto);
    }

    void laTiraSoloConOferta()
    {
        Actualizador a;
        int vistas = 0;
        QWidget ventana;
        auto &tira = *new TiraActualizarOnline(a, [&] { ++vistas; }, &ventana);
        ventana.show();
        QVERIFY(tira.isHidden());
        servidor->responder(QStringLiteral("/latest.json"), {404, "{}"});
        comprobarYEsperar(a);
        QVERIFY(tira.isHidden());
        ofrecer(QStringLiteral("99.1.2"), {});
        comprobarYEsperar(a);
        QVERIFY(!tira.isHidden());
        QVERIFY(textosDe(tira).contains(QStringLiteral("Nueva versión 99.1.2 de Brezal disponible")));
        // It stays while the offer is being downloaded.
        a.instalar(a.estado().manifiesto);
        QVERIFY(a.descargando());
        QVERIFY(!tira.isHidden());
        boton(tira, QStringLiteral("Ver actualización"))->click();
        QCOMPARE(vistas, 1);
        // A new check takes it away from the moment it starts.
        a.comprobar();
        QVERIFY(tira.isHidden());
        QTRY_VERIFY(!tira.isHidden());
    }

    void paginaEnCadaEstado()
    {
        Actualizador a;
        VistaActualizar v(a);
        v.show();
        // Shown with nothing checked yet, it asks at once.
        QCOMPARE(a.estado().caso, Actualizador::Estado::comprobando);
        QVERIFY(textosDe(v).contains(QStringLiteral("Comprobando actualizaciones…")));
        QVERIFY(textosDe(v).contains(QStringLiteral("Versión ") + Actualizador::versionActual()));
        guardar(v, QStringLiteral("comprobando"));
        QTRY_COMPARE(a.estado().caso, Actualizador::Estado::sinConexion);
        QVERIFY(textosDe(v).contains(QStringLiteral("Sin conexión")));
        guardar(v, QStringLiteral("sin-conexion"));

        servidor->responder(QStringLiteral("/latest.json"), {200, "no es json"});
        boton(v, QStringLiteral("Reintentar"))->click();
        QTRY_COMPARE(a.estado().caso, Actualizador::Estado::error);
        QVERIFY(textosDe(v).contains(QStringLiteral("No se pudo comprobar")));
        QVERIFY(textosDe(v).contains(QStringLiteral("No pude leer la información de actualización")));
        guardar(v, QStringLiteral("error"));

        ofrecer(QStringLiteral("0.0.1"), {});
        boton(v, QStringLiteral("Reintentar"))->click();
        QTRY_COMPARE(a.estado().caso, Actualizador::Estado::alDia);
        QVERIFY(textosDe(v).contains(QStringLiteral("Estás al día")));
        QVERIFY(boton(v, QStringLiteral("Buscar de nuevo")));
        guardar(v, QStringLiteral("al-dia"));

        ofrecer(QStringLiteral("99.0"), QStringLiteral("Arreglos en las copias.\\nMás rápida."));
        boton(v, QStringLiteral("Buscar de nuevo"))->click();
        QTRY_COMPARE(a.estado().caso, Actualizador::Estado::disponible);
        const QStringList t = textosDe(v);
        QVERIFY(t.contains(QStringLiteral("¡Nueva versión 99.0 disponible!")));
        QVERIFY(t.contains(QStringLiteral("Tienes la ") + Actualizador::versionActual()
                           + QStringLiteral(". Descarga la actualización para tener las últimas mejoras.")));
        QVERIFY(t.contains(QStringLiteral("Novedades")));
        QVERIFY(t.contains(QStringLiteral("Arreglos en las copias.\nMás rápida.")));
        guardar(v, QStringLiteral("disponible"));

        // The archive's checksum is wrong: the attempt fails and can be tried again.
        servidor->responder(QStringLiteral("/brezal.zip"), {200, "zip", "application/zip"});
        boton(v, QStringLiteral("Actualizar ahora"))->click();
        QVERIFY(!boton(v, QStringLiteral("Actualizar ahora")));
        QVERIFY(textosDe(v).contains(QStringLiteral("Descargando… 0%")));
        QVERIFY(v.findChild<QProgressBar *>());
        guardar(v, QStringLiteral("descargando"));
        QTRY_VERIFY(!a.descargando());
        QVERIFY(boton(v, QStringLiteral("Actualizar ahora")));
        QVERIFY(textosDe(v).contains(QStringLiteral(
            "La descarga no coincide con la versión oficial (archivo dañado o manipulado). No la he instalado.")));
        guardar(v, QStringLiteral("fallo"));
    }

    // While whoever may refuse the quit is asked, the page says that the
    // update waits on the answer; "Instalando" comes with the answer.
    void esperaLaRespuestaAntesDeInstalar()
    {
        const QByteArray zip = ZipDePrueba::hacer(ZipDePrueba::copiaBuena());
        servidor->responder(QStringLiteral("/brezal.zip"), {200, zip, "application/zip"});
        const Actualizador::Manifiesto oferta{
            QStringLiteral("99.0"), servidor->url(QStringLiteral("/brezal.zip")), {},
            QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex()), {}, {}};
        Actualizador a;
        int lanzados = 0;
        int salidas = 0;
        a.ponerLanzador([&](const QString &, const QStringList &, int) { return ++lanzados > 0; });
        a.ponerAlSalir([&] { ++salidas; });
        std::function<void(std::optional<QString>)> pendiente;
        a.ponerPermisoParaSalir([&](auto responder) { pendiente = responder; });
        ofrecer(QStringLiteral("99.0"), {});
        VistaActualizar v(a);
        v.show();
        QTRY_COMPARE(a.estado().caso, Actualizador::Estado::disponible);
        a.instalar(oferta);
        QTRY_VERIFY(pendiente);
        const QString espera = VistaActualizar::textoProgreso(Actualizador::kEsperando, 1);
        QVERIFY(textosDe(v).contains(espera));
        for (const QString &t : textosDe(v))
            QVERIFY2(!t.startsWith(QStringLiteral("Instalando")), qPrintable(t));
        for (const QSize tam : {QSize(700, 520), QSize(1160, 900)}) {
            v.resize(tam);
            QTest::qWait(30);
            QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("actualizar-esperando-%1.png").arg(tam.width()))));
        }
        QCOMPARE(lanzados, 0);
        pendiente(std::nullopt);
        QCOMPARE(lanzados, 1);
        QCOMPARE(salidas, 1);
        QTRY_VERIFY(textosDe(v).contains(QStringLiteral("Instalando… la app se reiniciará sola en un momento.")));
        QVERIFY(!textosDe(v).contains(espera));
    }

    void enUnPrefijoCompartidoNoSeOfreceInstalar()
    {
        // Installed into ~/.local with other programs: no mark of its own.
        QVERIFY(QFile::remove(banco->raiz() + QStringLiteral("/brezal/") + Actualizador::marcaCarpetaPropia()));
        Actualizador a;
        VistaActualizar v(a);
        ofrecer(QStringLiteral("99.0"), {});
        v.show();
        QTRY_COMPARE(a.estado().caso, Actualizador::Estado::disponible);
        QVERIFY(!boton(v, QStringLiteral("Actualizar ahora")));
        QVERIFY(textosDe(v).contains(Actualizador::textoSinCarpetaPropia()));
    }

    void sinNotasNoHayNovedades_data()
    {
        QTest::addColumn<QString>("notas");
        QTest::addColumn<bool>("bloque");
        QTest::newRow("vacías") << QString() << false;
        QTest::newRow("un espacio") << QStringLiteral(" ") << true;
    }

    void sinNotasNoHayNovedades()
    {
        QFETCH(QString, notas);
        QFETCH(bool, bloque);
        Actualizador a;
        ofrecer(QStringLiteral("99.0"), notas);
        comprobarYEsperar(a);
        VistaActualizar v(a);
        v.show();
        QCOMPARE(textosDe(v).contains(QStringLiteral("Novedades")), bloque);
    }

    void ayudaVuelveAUnFormularioVacio()
    {
        VistaAyudaLegal ayuda;
        ayuda.show();
        QCOMPARE(ayuda.pestana(), 0);
        auto *f = qobject_cast<FormularioContacto *>(ayuda.contenido());
        QVERIFY(f);
        f->campoNombre()->setText(QStringLiteral("Ana"));
        guardar(ayuda, QStringLiteral("ayuda-contacto"));
        // The chosen segment looks chosen: filled with the accent, in bold.
        auto elegido = [&](const QString &titulo) {
            QPushButton *b = boton(ayuda, titulo);
            return b->palette().color(QPalette::Button) == Colores::acento() && b->font().bold();
        };
        QVERIFY(elegido(QStringLiteral("Contacto")));
        QVERIFY(!elegido(QStringLiteral("Aviso legal y condiciones")));
        boton(ayuda, QStringLiteral("Aviso legal y condiciones"))->click();
        QVERIFY(qobject_cast<TextoLegal *>(ayuda.contenido()));
        QVERIFY(elegido(QStringLiteral("Aviso legal y condiciones")));
        QVERIFY(!elegido(QStringLiteral("Contacto")));
        guardar(ayuda, QStringLiteral("ayuda-legal"));
        boton(ayuda, QStringLiteral("Contacto"))->click();
        f = qobject_cast<FormularioContacto *>(ayuda.contenido());
        QVERIFY(f);
        QCOMPARE(f->campoNombre()->text(), QString());
    }

    void enlaceALaWebSoloSiEstaPuesta()
    {
        QVERIFY(!VistaAyudaLegal::web());
        QSettings().setValue(QStringLiteral("webProducto"), QStringLiteral("http://brezal.example/ayuda"));
        const auto web = VistaAyudaLegal::web();
        QVERIFY(web);
        QCOMPARE(web->scheme(), QStringLiteral("https"));
        QCOMPARE(web->host(), QStringLiteral("brezal.example"));
        VistaAyudaLegal ayuda;
        QVERIFY(boton(ayuda, QStringLiteral("brezal.example")));
    }

    void textosLegalesDelOrdenador()
    {
        // Everything that leaves the computer is named, and nothing speaks of another platform.
        QString todo;
        for (const auto &b : TextoLegal::bloques())
            todo += b.titulo + QLatin1Char('\n') + b.texto + QLatin1Char('\n');
        QVERIFY(!todo.contains(QStringLiteral("Mac")));
        QVERIFY(!todo.contains(QStringLiteral("macOS")));
        QVERIFY(!todo.contains(QStringLiteral("Touch ID")));
        // Debian asks no question for the address book or the camera: the
        // text does not describe prompts that never appear.
        // Nor a camera the USB cable does not give, nor a password asked only
        // for opening and deleting when more actions ask for it.
        for (const char *falso : {"Si le dices que no", "Cámara y micrófono", "micrófono", "ve el iPhone como una cámara",
                                  "solo para abrir la app"})
            QVERIFY2(!todo.contains(QString::fromUtf8(falso)), falso);
        // The screen page and the permissions say the same of the cable.
        const QString cable = QStringLiteral("Por el cable USB el iPhone no se ve como cámara");
        QVERIFY(CapturaPantalla::kNoLaVeo.contains(cable));
        QVERIFY(todo.contains(cable));
        for (const char *pide : {"desinstalar apps", "restaurar una copia", "apagar o reiniciar el iPhone",
                                 "ver tus contraseñas guardadas", "Si tu cuenta no tiene contraseña, la app no la pide nunca"})
            QVERIFY2(todo.contains(QString::fromUtf8(pide)), pide);
        const QString privacidad = TextoLegal::bloques().last().texto;
        for (const char *sale : {"formulario de contacto", "versión nueva", "descarga", "Telegram"})
            QVERIFY2(privacidad.contains(QString::fromUtf8(sale)), sale);
    }

    void formulario()
    {
        servidor->responder(QStringLiteral("/api/contacto"), {200, "{\"ok\":false}"});
        QSettings().setValue(QStringLiteral("direccionSoporte"), servidor->url(QStringLiteral("/api")));
        FormularioContacto f;
        f.show();
        QCOMPARE(f.campoTipo()->currentText(), QStringLiteral("Fallo funcional"));
        QVERIFY(!f.botonEnviar()->isEnabled());
        f.campoTipo()->setCurrentText(QStringLiteral("Sugerencia"));
        f.campoNombre()->setText(QStringLiteral("Ana"));
        f.campoCorreo()->setText(QStringLiteral("ana@x.es"));
        f.campoMensaje()->setPlainText(QStringLiteral("12345"));
        QVERIFY(!f.botonEnviar()->isEnabled());
        f.campoMensaje()->setPlainText(QStringLiteral("123456"));
        QVERIFY(f.botonEnviar()->isEnabled());

        // Refused: the warning, the entries kept, one request for two presses.
        f.botonEnviar()->click();
        QCOMPARE(f.botonEnviar()->text(), QStringLiteral("Enviando…"));
        QVERIFY(!f.botonEnviar()->isEnabled());
        f.botonEnviar()->click();
        QTRY_VERIFY(!f.enviando());
        QCOMPARE(servidor->recibidas().size(), 1);
        QCOMPARE(f.aviso(), std::optional<QString>(QStringLiteral(
                                "No he podido enviarlo ahora mismo. Revisa tu conexión e inténtalo de nuevo.")));
        QCOMPARE(f.campoMensaje()->toPlainText(), QStringLiteral("123456"));
        guardar(f, QStringLiteral("formulario-aviso"));

        // Taken: the confirmation; another message keeps who and what kind.
        servidor->responder(QStringLiteral("/api/contacto"), {200, "{\"ok\":true}"});
        f.botonEnviar()->click();
        QVERIFY(!f.aviso());
        QTRY_VERIFY(f.enviadoOK());
        guardar(f, QStringLiteral("formulario-enviado"));
        f.botonOtro()->click();
        QVERIFY(!f.enviadoOK());
        QCOMPARE(f.campoNombre()->text(), QStringLiteral("Ana"));
        QCOMPARE(f.campoCorreo()->text(), QStringLiteral("ana@x.es"));
        QCOMPARE(f.campoTipo()->currentText(), QStringLiteral("Sugerencia"));
        QCOMPARE(f.campoMensaje()->toPlainText(), QString());
        QVERIFY(!f.botonEnviar()->isEnabled());
    }
};

QTEST_MAIN(PruebaVistasActualizar)
#include "tst_vistasactualizar.moc"
