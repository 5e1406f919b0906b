#pragma once

#include "core/CifradoDeCopias.h"

#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class AvisoTelegram;
class Cerradura;
class IconoEnLaBarra;
class InterruptorAutomatico;
class Modelo;
class QLabel;

// The page of the settings section: where the photos go, the weekly backup,
// the Telegram notice and the menu-bar item, each in its own box, then a note
// on how the application protects what it keeps and one on privacy. It needs
// no iPhone and starts nothing by itself.
class PanelAjustes : public QWidget
{
    Q_OBJECT
public:
    // `cajaCarpetaFotos` is the box of where this iPhone's photos go, built by
    // the photos page's code; the page takes it over. `avisar` raises the
    // window's one-line notice.
    PanelAjustes(Modelo &m, Cerradura &cerradura, std::function<void(const QString &)> avisar,
                 QWidget *cajaCarpetaFotos = nullptr, QWidget *padre = nullptr);

    InterruptorAutomatico *automatico() const { return cajaAutomatico; }
    AvisoTelegram *telegram() const { return cajaTelegram; }
    IconoEnLaBarra *iconoEnLaBarra() const { return cajaIcono; }

    QString textoCerradura() const;
    QString textoCifrado() const;
    // The symbol in front of the encryption line.
    QString simboloCifrado() const { return simbolo; }

    // What the lock asks for and when; `hayContrasena` false is an account
    // with no usable password, for which nothing is asked.
    static QString textoCerraduraPara(const QString &metodo, double minutos, bool hayContrasena = true);
    // The security note's line on the backups' encryption.
    static QString textoCifradoPara(CifradoDeCopias cifrado);
    // What the privacy note says leaves the computer.
    static QString textoPrivacidad();

private:
    QWidget *notaSeguridad();
    QWidget *notaPrivacidad();
    void repasar();
    QCoro::Task<> mirarContrasena();
    void mostrarCifrado();

    Modelo &m;
    Cerradura &cerradura;
    InterruptorAutomatico *cajaAutomatico;
    AvisoTelegram *cajaTelegram;
    IconoEnLaBarra *cajaIcono;
    QLabel *lineaCerradura = nullptr;
    QLabel *iconoCifrado = nullptr;
    QLabel *lineaCifrado = nullptr;
    QString simbolo;
    // The iPhone whose password was last looked for, and whether the answer came.
    QString udidMirado;
    bool cifradoMirado = false;
    bool claveGuardada = false;
    // Until the account has been looked at, the lock is taken to ask, as it
    // does when the look fails.
    bool hayContrasena = true;
    QTimer pronto;
};
