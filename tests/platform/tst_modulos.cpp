#include "platform/AgendaDelMac.h"
#include "platform/Modulos.h"
#include "platform/Vision.h"

#include <QFile>
#include <QtTest>

namespace {

// Whether a library whose file name holds `nombre` is mapped into this process.
bool cargada(const char *nombre)
{
    QFile mapas(QStringLiteral("/proc/self/maps"));
    if (!mapas.open(QIODevice::ReadOnly))
        return false;
    return mapas.readAll().contains(nombre);
}

}

// The large libraries come with their modules, when first used, and not
// before: the program links none of them.
class PruebaModulos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nadaAntesDeUsarlo()
    {
        for (const char *l : {"libdlib", "libtesseract", "liblapack", "libebook-1.2", "libedataserver"})
            QVERIFY2(!cargada(l), l);
    }

    void laVisionLlegaConSuModulo()
    {
        const std::shared_ptr<Vision> vision = Vision::actual();
        QVERIFY(vision);
        QVERIFY(cargada("libdlib"));
        QVERIFY(cargada("libtesseract"));
        QVERIFY(vision->caras(QImage(200, 200, QImage::Format_RGB32)).isEmpty());
        QVERIFY(Modulos::funcion(QStringLiteral("vision"), "brezal_crear_vision"));
        QVERIFY(!cargada("libebook-1.2"));
    }

    void laAgendaLlegaConSuModulo()
    {
        AgendaDelMac::ponerServicio({});
        QVERIFY(cargada("libebook-1.2"));
    }

    void unModuloQueNoEstaLoDice()
    {
        QString error;
        QVERIFY(!Modulos::funcion(QStringLiteral("no-existe"), "algo", &error));
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!Modulos::funcion(QStringLiteral("vision"), "no_existe", &error));
        QVERIFY(!error.isEmpty());
    }

    void soloElPuntoDeEntradaSeVe()
    {
        // Nothing else of a module can be taken for, or take the place of, a
        // symbol of the program.
        QVERIFY(!Modulos::funcion(QStringLiteral("vision"), "_ZN11VisionLocal10hayModelosEv"));
        QVERIFY(Modulos::funcion(QStringLiteral("agenda"), "brezal_agenda"));
    }
};

QTEST_GUILESS_MAIN(PruebaModulos)
#include "tst_modulos.moc"
