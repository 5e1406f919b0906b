#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class Cerradura;
class Modelo;
class PresentadorHojas;

// The device control page: what is done to the iPhone as a device rather than
// to its data. Its wallpaper and a report page are written into the device's
// reports folder; restarting and shutting it down ask first, then ask for the
// owner.
class PanelControl : public QWidget
{
    Q_OBJECT
public:
    using Avisar = std::function<void(const QString &)>;

    // `avisar` raises the window's one-line notice.
    PanelControl(Modelo &m, Cerradura &cerradura, Avisar avisar, QWidget *padre = nullptr);
    ~PanelControl() override;

    // --- View state ------------------------------------------------------------
    // The restart or shutdown dialog is showing; which one `apagar` says.
    bool confirmandoReinicio() const { return confirmando; }
    bool apagar() const { return esApagar; }
    void ponerConfirmandoReinicio(bool v);
    void ponerApagar(bool v);

    static QString titulo(bool apagar);
    static QString mensaje(bool apagar);
    static QString textoActuar(bool apagar);
    static QString motivo(bool apagar);
    static QString textoDejarlo() { return QStringLiteral("Dejarlo"); }

Q_SIGNALS:
    void cambiado();

protected:
    void showEvent(QShowEvent *evento) override;

private:
    // The battery tile: one more measurement into the history, then the
    // detailed reading, which opens the battery sheet.
    void mirarBateria();
    // The dialog's acting button: what is asked and for which iPhone is fixed
    // now, whatever happens while the owner answers.
    void actuar();
    QCoro::Task<> reiniciarSiConfirma(QString udid, bool apagar);

    Modelo &m;
    Cerradura &cerradura;
    Avisar avisar;
    PresentadorHojas *presentador = nullptr;
    bool confirmando = false;
    bool esApagar = false;
};
