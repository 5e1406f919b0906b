#include "ui/vistas/ajustes/AvisoTelegram.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "core/Preferencia.h"
#include "tasks/Telegram.h"
#include "ui/Letra.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/ajustes/FilaInterruptor.h"
#include "ui/vistas/ajustes/HojaTelegram.h"
#include "ui/vistas/ajustes/Interruptor.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

const QString kConBot = QStringLiteral("Usando el bot que ya tienes montado");
const QString kSinBot = QStringLiteral("Hace falta configurarlo una vez");

} // namespace

AvisoTelegram::AvisoTelegram(Modelo &modelo, std::function<void(const QString &)> avisar, QWidget *padre)
    : CajaAjustes(8, padre)
    , m(modelo)
    , avisar(std::move(avisar))
    , preferencia(new Preferencia(clave(), false, this))
    , filaInterruptor(new FilaInterruptor(QStringLiteral("Avisarme por Telegram"), kSinBot))
    , filaPrueba(new QWidget)
    , probar(new QPushButton(QStringLiteral("Mandarme una prueba")))
    , espera(new IndicadorEspera(16))
    , cambiar(new QPushButton(QStringLiteral("Cambiar los datos")))
{
    probar->setObjectName(QStringLiteral("probar"));
    probar->setFont(Letra::pequena());
    cambiar->setObjectName(QStringLiteral("cambiar"));
    cambiar->setFont(Letra::pequena());
    auto *fila = new QHBoxLayout(filaPrueba);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(probar, 0, Qt::AlignVCenter);
    fila->addWidget(espera, 0, Qt::AlignVCenter);
    fila->addWidget(cambiar, 0, Qt::AlignVCenter);
    fila->addStretch(1);
    espera->hide();

    anadir(filaInterruptor);
    anadir(filaPrueba);

    connect(filaInterruptor, &FilaInterruptor::conmutado, this, &AvisoTelegram::alConmutar);
    connect(probar, &QPushButton::clicked, this, &AvisoTelegram::mandarPrueba);
    connect(cambiar, &QPushButton::clicked, this, &AvisoTelegram::abrirHoja);

    // The model changes often while a task runs; the secret store is asked
    // at most a few times a second.
    pronto.setSingleShot(true);
    pronto.setInterval(150);
    connect(&pronto, &QTimer::timeout, this, &AvisoTelegram::repasar);
    connect(&m, &Modelo::cambiado, this, [this] {
        if (!pronto.isActive())
            pronto.start();
    });
    // What the store holds is asked again only when it changes.
    connect(&Llavero::avisos(), &Llavero::Avisos::cambiado, this, [this] { mirarBot(); });
    mirarBot([this] {
        // The stored wish counts only with a bot to send through; a switch
        // the person has moved meanwhile is theirs.
        if (!tocado)
            filaInterruptor->ponerCallado(hayBot && preferencia->activada());
    });
    repasar();
}

void AvisoTelegram::mirarBot(std::function<void()> luego)
{
    Telegram::lecturaLuego(this, [this, luego = std::move(luego)](const Telegram::Lectura &l) {
        hayBot = l.config.has_value();
        ilegible = l.ilegible;
        sinLlavero = l.sinLlavero;
        if (luego)
            luego();
        repasar();
    });
}

AvisoTelegram::~AvisoTelegram() = default;

bool AvisoTelegram::encendido() const
{
    return filaInterruptor->encendido();
}

HojaTelegram *AvisoTelegram::hoja() const
{
    return hojaAbierta;
}

bool AvisoTelegram::filaPruebaVisible() const
{
    return !filaPrueba->isHidden();
}

void AvisoTelegram::repasar()
{
    const bool configurado = hayBot;
    // A store that did not answer or a settings file that could not be read
    // is not "not set up yet".
    filaInterruptor->ponerPie(configurado            ? kConBot
                              : sinLlavero          ? Telegram::textoSinLlavero()
                              : !ilegible.isEmpty() ? QStringLiteral("No he podido leer tus ajustes de Telegram en %1: "
                                                                     "no se dejan leer.")
                                                          .arg(ilegible)
                                                    : kSinBot);
    filaPrueba->setVisible(encendido() && configurado);
    probar->setEnabled(!enPrueba);
    espera->setVisible(enPrueba);
}

void AvisoTelegram::alConmutar(bool encendido)
{
    tocado = true;
    preferencia->ponerValor(encendido);
    if (encendido && !hayBot)
        abrirHoja();
    repasar();
}

void AvisoTelegram::abrirHoja()
{
    if (hojaAbierta)
        return;
    QPointer<AvisoTelegram> yo(this);
    hojaAbierta = new HojaTelegram([yo](bool guardado) {
        if (yo)
            yo->alCerrarHoja(guardado);
    }, this);
    hojaAbierta->setAttribute(Qt::WA_DeleteOnClose);
    hojaAbierta->open();
}

void AvisoTelegram::alCerrarHoja(bool guardado)
{
    hojaAbierta = nullptr;
    // Without a bot the switch cannot stay on; moving it stores the change.
    // At once with what is known. When no bot was known the store's answer
    // may still bring one, so it is asked once more; with a bot known the
    // switch stays as it is whatever happens to the store afterwards.
    const bool sinBotAlCerrar = !guardado && !hayBot;
    if (!guardado)
        filaInterruptor->interruptor()->setChecked(hayBot);
    mirarBot([this, sinBotAlCerrar] {
        if (sinBotAlCerrar)
            filaInterruptor->interruptor()->setChecked(hayBot);
    });
    repasar();
}

void AvisoTelegram::mandarPrueba()
{
    if (enPrueba)
        return;
    enPrueba = true;
    repasar();
    QPointer<AvisoTelegram> yo(this);
    Telegram::enviar(textoPrueba(), [yo](const std::optional<QString> &error) {
        if (!yo)
            return;
        yo->enPrueba = false;
        yo->repasar();
        if (yo->avisar)
            yo->avisar(error.value_or(textoEnviado()));
        Q_EMIT yo->probado();
    });
}
