#include "Capturas.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"

#include "platform/Autenticador.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/vistas/DialogoContrasena.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/LogoGrande.h"
#include "ui/vistas/MarcaBrezal.h"
#include "ui/vistas/PintarLogo.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/VistaBloqueo.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

#include <sys/stat.h>

Q_DECLARE_METATYPE(Autenticador::Resultado)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// How a test ends the password dialog.
enum class Cierre { BotonAceptar, Intro, BotonCancelar, Escape, LaVentanaLoCierra };

// The lock screen as the window holds it: alone in a top-level widget.
struct Pantalla
{
    QWidget ventana;
    VistaBloqueo *vista;

    explicit Pantalla(Cerradura &c) : vista(new VistaBloqueo(&c))
    {
        auto *capa = new QVBoxLayout(&ventana);
        capa->setContentsMargins(0, 0, 0, 0);
        capa->addWidget(vista);
        ventana.resize(940, 700);
    }

    bool mostrar()
    {
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        return QTest::qWaitForWindowActive(&ventana, kEsperaMaxima);
    }

    QPushButton *boton() const { return vista->findChild<QPushButton *>(QStringLiteral("desbloquear")); }
    IndicadorEspera *ocupado() const { return vista->findChild<IndicadorEspera *>(QStringLiteral("comprobando")); }
    QLabel *etiqueta(const QString &nombre) const { return vista->findChild<QLabel *>(nombre); }
    QLabel *fallo() const { return etiqueta(QStringLiteral("motivoFallo")); }
};

QString textoFallo()
{
    return QStringLiteral("No se pudo comprobar. Inténtalo otra vez.");
}

DialogoContrasena *dialogoAbierto()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<DialogoContrasena *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Types the text key by key, letters outside ASCII included.
void escribir(QWidget *campo, const QString &texto)
{
    for (const QChar letra : texto)
        QTest::sendKeyEvent(QTest::Click, campo, Qt::Key_unknown, QString(letra), Qt::NoModifier);
}

void guardar(QWidget &w, const QString &nombre)
{
    const QString ruta = Capturas::ruta(nombre);
    QVERIFY2(w.grab().save(ruta), qPrintable(ruta));
}

} // namespace

Q_DECLARE_METATYPE(Cierre)

class PruebaBloqueo : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Answers a scripted prompt that is waiting.
    void contestar();

private:
    std::unique_ptr<Banco> banco;
    std::shared_ptr<AutenticadorGuionado> autenticador;
    std::optional<QString> respuesta;
    bool esperar = false;
    QStringList motivos;

    // A prompt without a dialog: it answers `respuesta`, after `contestar`
    // when `esperar` is set.
    void preguntarConGuion()
    {
        Cerradura::ponerPedirContrasena([this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            if (esperar)
                co_await qCoro(this, &PruebaBloqueo::contestar);
            co_return respuesta;
        });
    }

    // Leaves a failed check behind, so that its text is on screen.
    void fallarUnaVez(Cerradura &c)
    {
        const bool antes = esperar;
        esperar = false;
        autenticador->resultado = Autenticador::Resultado::Rechazada;
        respuesta = QStringLiteral("mala");
        c.abrir();
        QTRY_COMPARE(c.motivoFallo(), std::optional<QString>(textoFallo()));
        esperar = antes;
    }

private Q_SLOTS:
    void initTestCase()
    {
        banco = std::make_unique<Banco>();
        Tema::aplicar(*qApp);
        QFile logo(QStringLiteral(BREZAL_RECURSOS_FUENTE "/logo.png"));
        QVERIFY(logo.open(QIODevice::ReadOnly));
        banco->escribirFichero(banco->recursos() + QStringLiteral("/logo.png"), logo.readAll());
        Marca::olvidarLogo();
    }

    void cleanupTestCase()
    {
        Marca::olvidarLogo();
        banco.reset();
    }

    void init()
    {
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        respuesta.reset();
        esperar = false;
        motivos.clear();
        preguntarConGuion();
    }

    void cleanup()
    {
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        // A prompt left waiting by a failed case must not outlive it.
        Q_EMIT contestar();
        QTest::qWait(10);
    }

    // The window starts behind this screen: its two logos are reduced on a
    // worker while the window is built, and its first paint takes them, the
    // same picture as one that reduces them itself, at any window size.
    void logosHechosAntes_data()
    {
        QTest::addColumn<QSize>("tamano");
        QTest::newRow("940×700") << QSize(940, 700);
        QTest::newRow("1400×1000") << QSize(1400, 1000);
    }

    void logosHechosAntes()
    {
        QFETCH(QSize, tamano);
        Cerradura c;
        Pantalla sola(c);
        sola.ventana.resize(tamano);
        const QImage reducidaAlPintar = sola.ventana.grab().toImage();
        QCOMPARE(PintarLogo::pendientes(), 0);

        VistaBloqueo::adelantarLogos(sola.ventana.devicePixelRatioF());
        // One for the large logo and one for the mark.
        QCOMPARE(PintarLogo::pendientes(), 2);
        Pantalla adelantada(c);
        adelantada.ventana.resize(tamano);
        const QImage hechaAntes = adelantada.ventana.grab().toImage();
        QCOMPARE(PintarLogo::pendientes(), 0);
        QCOMPARE(hechaAntes, reducidaAlPintar);
        guardar(adelantada.ventana, QStringLiteral("bloqueo-logos-adelantados-%1x%2.png")
                                        .arg(tamano.width())
                                        .arg(tamano.height()));
    }

    // The build reduces the lock screen's logos ahead, and the start reads
    // them instead of the logo: the same picture at any window size, even
    // with the logo itself gone; a file that is not whole, or not made for
    // these squares and this density, is passed over and the logo reduced.
    void logosHechosAlCompilar_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("los de la compilación, sin el logo") << QStringLiteral("compilacion");
        QTest::newRow("de otro dibujo") << QStringLiteral("otro");
        QTest::newRow("cortados") << QStringLiteral("cortado");
        QTest::newRow("con otra marca") << QStringLiteral("marca");
        QTest::newRow("de otra densidad") << QStringLiteral("densidad");
        QTest::newRow("con uno de menos") << QStringLiteral("menos");
        QTest::newRow("con uno de más al final, cortado") << QStringLiteral("sobra");
        QTest::newRow("vacío") << QStringLiteral("vacio");
        QTest::newRow("una tubería") << QStringLiteral("tuberia");
    }

    void logosHechosAlCompilar()
    {
        QFETCH(QString, como);
        const qreal escala = 1;
        const QString fichero = PintarLogo::ficheroDeHechos(banco->recursos(), escala);
        const QString rutaLogo = banco->recursos() + QStringLiteral("/logo.png");
        QFile compilado(PintarLogo::ficheroDeHechos(QStringLiteral(BREZAL_RECURSOS_CONSTRUIDOS), escala));
        QVERIFY(compilado.open(QIODevice::ReadOnly));
        const QByteArray hechos = compilado.readAll();
        QFile logoFuente(QStringLiteral(BREZAL_RECURSOS_FUENTE "/logo.png"));
        QVERIFY(logoFuente.open(QIODevice::ReadOnly));
        const QByteArray bytesLogo = logoFuente.readAll();
        const QImage logo = QImage::fromData(bytesLogo, "png");
        QVERIFY(!logo.isNull());
        const auto medidas = VistaBloqueo::medidasDeLogos();
        // What comes next finds the logo as the suite left it, whatever happens here.
        const auto reponer = qScopeGuard([&] {
            QThreadPool::globalInstance()->waitForDone();
            QFile::remove(fichero);
            banco->escribirFichero(rutaLogo, bytesLogo);
            Marca::olvidarLogo();
        });

        QList<QImage> reducidas;
        const QList<QSize> tamanos{QSize(940, 700), QSize(1400, 1000)};
        for (const QSize tamano : tamanos) {
            Cerradura c;
            Pantalla sola(c);
            sola.ventana.resize(tamano);
            reducidas << sola.ventana.grab().toImage();
        }
        QCOMPARE(PintarLogo::pendientes(), 0);

        // The other files are of a red logo: taken, they would show.
        QImage rojo(logo.size(), QImage::Format_ARGB32);
        rojo.fill(Qt::red);
        QVERIFY(PintarLogo::guardarHechos(fichero, rojo, medidas, escala));
        QFile ficheroRojo(fichero);
        QVERIFY(ficheroRojo.open(QIODevice::ReadOnly));
        const QByteArray rojos = ficheroRojo.readAll();
        ficheroRojo.close();
        QVERIFY(QFile::remove(fichero));
        if (como == QLatin1String("compilacion")) {
            banco->escribirFichero(fichero, hechos);
            QVERIFY(QFile::remove(rutaLogo));
            QThreadPool::globalInstance()->waitForDone();
            Marca::olvidarLogo();
        } else if (como == QLatin1String("otro")) {
            banco->escribirFichero(fichero, rojos);
        } else if (como == QLatin1String("cortado")) {
            banco->escribirFichero(fichero, rojos.chopped(100));
        } else if (como == QLatin1String("marca")) {
            QByteArray otraMarca = rojos;
            otraMarca[7] = '9';
            banco->escribirFichero(fichero, otraMarca);
        } else if (como == QLatin1String("densidad")) {
            QVERIFY(PintarLogo::guardarHechos(fichero, rojo, medidas, 2));
        } else if (como == QLatin1String("menos")) {
            QVERIFY(PintarLogo::guardarHechos(fichero, rojo, {medidas.constFirst()}, escala));
        } else if (como == QLatin1String("sobra")) {
            banco->escribirFichero(fichero, rojos + rojos.mid(8, 64));
        } else if (como == QLatin1String("vacio")) {
            banco->escribirFichero(fichero, {});
        } else if (como == QLatin1String("tuberia")) {
            QCOMPARE(::mkfifo(QFile::encodeName(fichero).constData(), 0600), 0);
        }

        for (int i = 0; i < tamanos.size(); ++i) {
            VistaBloqueo::adelantarLogos(escala);
            QCOMPARE(PintarLogo::pendientes(), 2);
            Cerradura c;
            Pantalla adelantada(c);
            adelantada.ventana.resize(tamanos.at(i));
            const QImage hecha = adelantada.ventana.grab().toImage();
            QCOMPARE(PintarLogo::pendientes(), 0);
            if (como == QLatin1String("otro"))
                QVERIFY(hecha != reducidas.at(i));
            else
                QCOMPARE(hecha, reducidas.at(i));
            if (como == QLatin1String("compilacion"))
                guardar(adelantada.ventana, QStringLiteral("bloqueo-logos-de-la-compilacion-%1x%2.png")
                                                .arg(tamanos.at(i).width())
                                                .arg(tamanos.at(i).height()));
        }
    }

    void aspecto()
    {
        Cerradura c;
        Pantalla p(c);
        QVERIFY(p.mostrar());

        QCOMPARE(p.etiqueta(QStringLiteral("metodo"))->text(), QStringLiteral("Para entrar hace falta la contraseña del ordenador."));
        QCOMPARE(p.etiqueta(QStringLiteral("metodo"))->font(), Letra::normal());
        QCOMPARE(p.etiqueta(QStringLiteral("privacidad"))->text(),
                 QStringLiteral("Todo se queda en este ordenador: sin nube y sin cuentas."));
        QCOMPARE(p.etiqueta(QStringLiteral("privacidad"))->font(), Letra::pequena());
        for (const QString &nombre : {QStringLiteral("metodo"), QStringLiteral("privacidad")})
            QCOMPARE(p.etiqueta(nombre)->palette().color(QPalette::WindowText), Colores::textoSecundario());
        QCOMPARE(p.boton()->text(), QStringLiteral("Desbloquear"));
        QCOMPARE(p.boton()->font(), Letra::boton());
        QVERIFY(p.boton()->isDefault());
        QCOMPARE(p.fallo()->font(), Letra::pequena());
        QCOMPARE(p.fallo()->palette().color(QPalette::WindowText), Colores::naranja());
        QCOMPARE(p.fallo()->textFormat(), Qt::PlainText);

        auto *logo = p.vista->findChild<LogoGrande *>();
        QVERIFY(logo);
        QCOMPARE(logo->lado(), 92.0);
        auto *marca = p.vista->findChild<MarcaBrezal *>();
        QVERIFY(marca);
        QCOMPARE(marca->tamano(), 30.0);
        QCOMPARE(marca->texto(), 26.0);

        // Top to bottom in the order of the screen, each centred across the width.
        const QList<QWidget *> orden {logo, marca, p.etiqueta(QStringLiteral("metodo")), p.boton(),
                                      p.etiqueta(QStringLiteral("privacidad"))};
        for (int i = 1; i < orden.size(); ++i)
            QVERIFY2(orden[i]->geometry().top() >= orden[i - 1]->geometry().bottom(), qPrintable(orden[i]->objectName()));
        for (QWidget *w : orden)
            QVERIFY(std::abs(w->geometry().center().x() - p.vista->width() / 2) <= 1);

        // The brand background reaches the very edges.
        const QImage imagen = p.ventana.grab().toImage();
        for (const QPoint esquina : {QPoint(0, 0), QPoint(imagen.width() - 1, imagen.height() - 1)})
            QCOMPARE(imagen.pixelColor(esquina), Marca::fondo());
    }

    void estados_data()
    {
        QTest::addColumn<std::optional<QString>>("clave");
        QTest::addColumn<Autenticador::Resultado>("resultado");
        QTest::addColumn<bool>("abierta");
        QTest::addColumn<std::optional<QString>>("fallo");

        using R = Autenticador::Resultado;
        const std::optional<QString> ninguno;
        const std::optional<QString> clave = QStringLiteral("buena");
        QTest::newRow("aceptada") << clave << R::Aceptada << true << ninguno;
        QTest::newRow("cancelada") << ninguno << R::Aceptada << false << ninguno;
        QTest::newRow("rechazada") << clave << R::Rechazada << false << std::optional<QString>(textoFallo());
        QTest::newRow("imposible") << clave << R::NoDisponible << false << std::optional<QString>(textoFallo());
    }

    void estados()
    {
        QFETCH(std::optional<QString>, clave);
        QFETCH(Autenticador::Resultado, resultado);
        QFETCH(bool, abierta);
        QFETCH(std::optional<QString>, fallo);

        Cerradura c;
        Pantalla p(c);
        QVERIFY(p.mostrar());
        QVERIFY(p.boton()->isVisible());
        QVERIFY(!p.ocupado()->isVisible());
        QVERIFY(!p.fallo()->isVisible());

        fallarUnaVez(c);
        QVERIFY(p.fallo()->isVisible());
        QCOMPARE(p.fallo()->text(), textoFallo());
        QVERIFY(p.boton()->isVisible());

        // While the check waits, the indicator stands where the button was
        // and the old failure is gone.
        esperar = true;
        respuesta = clave;
        autenticador->resultado = resultado;
        p.boton()->click();
        QTRY_VERIFY(c.comprobando());
        QVERIFY(!p.boton()->isVisible());
        QVERIFY(p.ocupado()->isVisible());
        QVERIFY(p.ocupado()->girando());
        QVERIFY(!p.fallo()->isVisible());

        Q_EMIT contestar();
        QTRY_VERIFY(!c.comprobando());
        QCOMPARE(c.abierta(), abierta);
        QVERIFY(p.boton()->isVisible());
        QVERIFY(!p.ocupado()->isVisible());
        QVERIFY(!p.ocupado()->girando());
        QCOMPARE(p.fallo()->isVisible(), bool(fallo));
        if (fallo)
            QCOMPARE(p.fallo()->text(), *fallo);
    }

    void sinAutenticacionMuestraPorQue()
    {
        autenticador->hayContrasena = false;
        Cerradura c;
        Pantalla p(c);
        QVERIFY(p.mostrar());
        p.boton()->click();
        QTRY_VERIFY(c.abierta());
        QVERIFY(motivos.isEmpty());

        // Closed later (the idle limit, the lock tile): the reason shows
        // until the window opens the lock again.
        c.cerrarAhora();
        QVERIFY(p.fallo()->isVisible());
        QCOMPARE(p.fallo()->text(), QStringLiteral("Este ordenador no tiene huella ni contraseña configuradas."));
        QVERIFY(p.boton()->isVisible());
    }

    void intro_data()
    {
        QTest::addColumn<Qt::Key>("tecla");
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
    }

    void intro()
    {
        QFETCH(Qt::Key, tecla);
        Cerradura c;
        Pantalla p(c);
        QVERIFY(p.mostrar());
        // Nothing in the screen has the keyboard: the key reaches the window.
        p.ventana.setFocus();

        esperar = true;
        respuesta.reset();
        QTest::keyClick(&p.ventana, tecla);
        QTRY_VERIFY(c.comprobando());
        QCOMPARE(motivos, QStringList{QStringLiteral("abrir Brezal")});

        // With the check under way there is no button for the key to press.
        QTest::keyClick(&p.ventana, tecla);
        QTest::keyClick(&p.ventana, Qt::Key_Return);
        QTest::qWait(300);
        QCOMPARE(motivos.size(), 1);

        // Cancelled: the button is back, and the key starts the next check.
        Q_EMIT contestar();
        QTRY_VERIFY(!c.comprobando());
        QVERIFY(!p.fallo()->isVisible());
        QTest::keyClick(&p.ventana, tecla);
        QTRY_COMPARE(motivos.size(), 2);
        Q_EMIT contestar();
        QTRY_VERIFY(!c.comprobando());
    }

    void dialogo_data()
    {
        QTest::addColumn<QString>("escrita");
        QTest::addColumn<Cierre>("cierre");
        QTest::addColumn<Autenticador::Resultado>("resultado");
        QTest::addColumn<bool>("abierta");
        QTest::addColumn<bool>("conFallo");

        using R = Autenticador::Resultado;
        const QString clave = QStringLiteral("Contraseña ñ 1 \"$(x)\"");
        QTest::newRow("aceptar") << clave << Cierre::BotonAceptar << R::Aceptada << true << false;
        QTest::newRow("intro") << clave << Cierre::Intro << R::Aceptada << true << false;
        QTest::newRow("rechazada") << clave << Cierre::BotonAceptar << R::Rechazada << false << true;
        QTest::newRow("vacia") << QString() << Cierre::Intro << R::Rechazada << false << true;
        QTest::newRow("cancelar") << clave << Cierre::BotonCancelar << R::Aceptada << false << false;
        QTest::newRow("escape") << clave << Cierre::Escape << R::Aceptada << false << false;
        QTest::newRow("la ventana lo cierra") << clave << Cierre::LaVentanaLoCierra << R::Aceptada << false << false;
    }

    void dialogo()
    {
        QFETCH(QString, escrita);
        QFETCH(Cierre, cierre);
        QFETCH(Autenticador::Resultado, resultado);
        QFETCH(bool, abierta);
        QFETCH(bool, conFallo);

        autenticador->resultado = resultado;
        Cerradura c;
        Pantalla p(c);
        QVERIFY(p.mostrar());
        Cerradura::ponerPedirContrasena(DialogoContrasena::pregunta(&p.ventana));

        c.abrir();
        QTRY_VERIFY(dialogoAbierto());
        QPointer<DialogoContrasena> d = dialogoAbierto();
        QCOMPARE(d->parentWidget(), &p.ventana);
        QCOMPARE(d->windowModality(), Qt::WindowModal);
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("texto"))->text(),
                 QStringLiteral("Escribe la contraseña de tu usuario para abrir Brezal."));
        QVERIFY(c.comprobando());
        QVERIFY(!p.boton()->isVisible());

        auto *campo = d->findChild<QLineEdit *>(QStringLiteral("contrasena"));
        QCOMPARE(campo->echoMode(), QLineEdit::Password);
        QVERIFY(!campo->completer());
        QApplication::setActiveWindow(d);
        QVERIFY(QTest::qWaitForWindowActive(d, kEsperaMaxima));
        QCOMPARE(QApplication::focusWidget(), campo);
        escribir(campo, escrita);
        QCOMPARE(campo->text(), escrita);

        // What the field holds once the dialog has answered.
        std::optional<QString> queda;
        connect(d, &QDialog::finished, this, [&] { queda = campo->text(); });

        switch (cierre) {
        case Cierre::BotonAceptar:
            d->findChild<QPushButton *>(QStringLiteral("aceptar"))->click();
            break;
        case Cierre::Intro:
            QTest::keyClick(campo, Qt::Key_Return);
            break;
        case Cierre::BotonCancelar:
            d->findChild<QPushButton *>(QStringLiteral("cancelar"))->click();
            break;
        case Cierre::Escape:
            QTest::keyClick(campo, Qt::Key_Escape);
            break;
        case Cierre::LaVentanaLoCierra:
            d->close();
            break;
        }

        QTRY_VERIFY(!c.comprobando());
        QCOMPARE(queda, std::optional<QString>(QString()));
        const bool enviada = cierre == Cierre::BotonAceptar || cierre == Cierre::Intro;
        QCOMPARE(autenticador->recibidas(), enviada ? QStringList{escrita} : QStringList{});
        QCOMPARE(c.abierta(), abierta);
        QCOMPARE(bool(c.motivoFallo()), conFallo);
        QCOMPARE(p.fallo()->isVisible(), conFallo);
        QVERIFY(p.boton()->isVisible());
        // The dialog does not linger once it has answered.
        QTRY_VERIFY(!d);
    }

    void confirmarConDialogo_data()
    {
        QTest::addColumn<bool>("acepta");
        QTest::newRow("acepta") << true;
        QTest::newRow("cancela") << false;
    }

    void confirmarConDialogo()
    {
        QFETCH(bool, acepta);
        QWidget ventana;
        ventana.resize(400, 300);
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        QVERIFY(QTest::qWaitForWindowActive(&ventana, kEsperaMaxima));
        // Without a window of its own the prompt goes over the active one.
        Cerradura::ponerPedirContrasena(DialogoContrasena::pregunta());

        const QString motivo = QStringLiteral("borrar del iPhone las fotos ya copiadas");
        auto confirmacion = Cerradura::confirmar(motivo);
        QTRY_VERIFY(dialogoAbierto());
        DialogoContrasena *d = dialogoAbierto();
        QCOMPARE(d->parentWidget(), &ventana);
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("texto"))->text(),
                 QStringLiteral("Escribe la contraseña de tu usuario para borrar del iPhone las fotos ya copiadas."));
        escribir(d->findChild<QLineEdit *>(QStringLiteral("contrasena")), QStringLiteral("la buena"));
        d->findChild<QPushButton *>(acepta ? QStringLiteral("aceptar") : QStringLiteral("cancelar"))->click();

        QCOMPARE(QCoro::waitFor(std::move(confirmacion)), acepta);
        QCOMPARE(autenticador->recibidas(), acepta ? QStringList{QStringLiteral("la buena")} : QStringList{});
    }

    void ventanaDestruidaConElDialogoAbierto()
    {
        auto *ventana = new QWidget;
        ventana->show();
        Cerradura c;
        Cerradura::ponerPedirContrasena(DialogoContrasena::pregunta(ventana));
        c.abrir();
        QTRY_VERIFY(dialogoAbierto());
        escribir(dialogoAbierto()->findChild<QLineEdit *>(QStringLiteral("contrasena")), QStringLiteral("x"));

        // The prompt goes with its window; the check ends as a cancel.
        delete ventana;
        QTRY_VERIFY(!c.comprobando());
        QVERIFY(!c.abierta());
        QVERIFY(!c.motivoFallo());
        QVERIFY(autenticador->recibidas().isEmpty());

        // Afterwards the prompt goes over whatever window is active.
        QWidget otra;
        otra.show();
        QApplication::setActiveWindow(&otra);
        QVERIFY(QTest::qWaitForWindowActive(&otra, kEsperaMaxima));
        c.abrir();
        QTRY_VERIFY(dialogoAbierto());
        QCOMPARE(dialogoAbierto()->parentWidget(), &otra);
        dialogoAbierto()->reject();
        QTRY_VERIFY(!c.comprobando());
    }

    void capturas()
    {
        Cerradura c;
        Pantalla p(c);
        QVERIFY(p.mostrar());
        guardar(p.ventana, QStringLiteral("bloqueo-reposo.png"));

        esperar = true;
        respuesta = QStringLiteral("buena");
        autenticador->resultado = Autenticador::Resultado::Rechazada;
        c.abrir();
        QTRY_VERIFY(c.comprobando());
        QTest::qWait(250);
        guardar(p.ventana, QStringLiteral("bloqueo-comprobando.png"));
        Q_EMIT contestar();
        QTRY_VERIFY(c.motivoFallo());
        guardar(p.ventana, QStringLiteral("bloqueo-fallo.png"));

        Cerradura::ponerPedirContrasena(DialogoContrasena::pregunta(&p.ventana));
        c.abrir();
        QTRY_VERIFY(dialogoAbierto());
        DialogoContrasena *d = dialogoAbierto();
        escribir(d->findChild<QLineEdit *>(QStringLiteral("contrasena")), QStringLiteral("secreta"));
        guardar(*d, QStringLiteral("bloqueo-dialogo.png"));
        d->reject();
        QTRY_VERIFY(!c.comprobando());
    }
};

QTEST_MAIN(PruebaBloqueo)
#include "tst_bloqueo.moc"
