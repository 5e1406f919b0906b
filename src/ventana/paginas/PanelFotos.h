#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BotonGrande;
class Cerradura;
class Modelo;
class PresentadorHojas;

// The photos section: bringing the camera roll to the computer and every
// tool that works on the photo folder there, sending photos to the iPhone,
// and the box that says which folder that is. Each tool reads the photo
// folder at the moment of the click; results come back through the task
// panel, the window's one-line notice or the model's report.
class PanelFotos : public QWidget
{
    Q_OBJECT
public:
    // `avisar` raises the window's one-line notice.
    PanelFotos(Modelo &m, std::function<void(const QString &)> avisar, QWidget *padre = nullptr);
    ~PanelFotos() override;

    struct PlanLive
    {
        qint64 parejas = 0;
        qint64 bytes = 0;
    };

    // --- View state ----------------------------------------------------------
    bool confirmandoLive() const { return confirmando; }
    const std::optional<PlanLive> &planLive() const { return plan; }
    // The Live Photos question while it is shown.
    QMessageBox *preguntaLive() const { return dialogoLive; }
    // The camera-roll picker shows while this is set; closing it clears it.
    bool eligiendo() const { return eligiendoFotos; }
    void ponerEligiendo(bool eligiendo);
    // The picker's sheet while it is open.
    QDialog *hojaElegir() const;

    // The tile with this title, for whoever drives the page from outside.
    BotonGrande *boton(const QString &titulo) const;


    // The chooser's filter for sending: every image and video type, any case.
    static QStringList filtrosParaMandar();
    static QString textoRepetidas(qint64 cuantas, qint64 bytes);
    static QString textoLive(const PlanLive &plan);

Q_SIGNALS:
    void cambiado();

protected:
    void showEvent(QShowEvent *evento) override;

private:
    QWidget *construirRejillas();
    void copiarCarrete();
    void mirarLive();
    void preguntarLive();
    void mandarAlIPhone();

    Modelo &m;
    std::function<void(const QString &)> avisar;
    std::optional<PlanLive> plan;
    bool confirmando = false;
    QPointer<QMessageBox> dialogoLive;
    bool eligiendoFotos = false;
    PresentadorHojas *presentador = nullptr;
    int numeroElegir = -1;
};
