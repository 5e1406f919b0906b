#pragma once

#include "ui/vistas/ajustes/CajaAjustes.h"

#include <QPointer>
#include <QTimer>

#include <functional>

class FilaInterruptor;
class HojaTelegram;
class IndicadorEspera;
class Modelo;
class Preferencia;
class QPushButton;
class QWidget;

// The box of the Telegram notice: the switch stored as "avisarTelegram", the
// set-up sheet when no bot is configured yet, and a test message. Whether a
// bot is configured is asked afresh every time it matters, never kept.
class AvisoTelegram : public CajaAjustes
{
    Q_OBJECT
public:
    AvisoTelegram(Modelo &m, std::function<void(const QString &)> avisar, QWidget *padre = nullptr);
    ~AvisoTelegram() override;

    FilaInterruptor *fila() const { return filaInterruptor; }
    bool encendido() const;
    bool probando() const { return enPrueba; }
    // The set-up sheet while it is open.
    HojaTelegram *hoja() const;
    QPushButton *botonProbar() const { return probar; }
    QPushButton *botonCambiar() const { return cambiar; }
    // The row with the test button shows.
    bool filaPruebaVisible() const;

    void abrirHoja();
    void mandarPrueba();

    static QString clave() { return QStringLiteral("avisarTelegram"); }
    static QString textoPrueba() { return QStringLiteral("Brezal: esto es una prueba. Si lees esto, los avisos funcionan."); }
    static QString textoEnviado() { return QStringLiteral("Mensaje enviado. Míralo en Telegram."); }

Q_SIGNALS:
    // The test message has its answer.
    void probado();

private:
    void alConmutar(bool encendido);
    void alCerrarHoja(bool guardado);
    void repasar();
    // Asks whether a bot is set up; `luego` runs once the answer is in.
    void mirarBot(std::function<void()> luego = {});

    Modelo &m;
    std::function<void(const QString &)> avisar;
    Preferencia *preferencia;
    FilaInterruptor *filaInterruptor;
    QWidget *filaPrueba;
    QPushButton *probar;
    IndicadorEspera *espera;
    QPushButton *cambiar;
    QPointer<HojaTelegram> hojaAbierta;
    QTimer pronto;
    bool enPrueba = false;
    bool hayBot = false;   // as the store last said
    QString ilegible;      // a settings file there and unreadable, when no bot is known
    bool sinLlavero = false; // the secret store did not answer, when no bot is known
    bool tocado = false;   // the person has moved the switch
};
