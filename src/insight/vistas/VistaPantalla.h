#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class CapturaPantalla;
class Modelo;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;

// The screen page: the iPhone's screen live inside the application, with
// screenshots and recordings saved into the device folder's "Capturas de
// pantalla". Until the picture is there it shows how to get it, and why not.
class VistaPantalla : public QWidget
{
    Q_OBJECT
public:
    explicit VistaPantalla(Modelo &m, QWidget *padre = nullptr);
    ~VistaPantalla() override;

    CapturaPantalla &captura() const { return *sesion; }

    // The page's own alert: up while it holds a text.
    const std::optional<QString> &aviso() const { return textoAviso; }
    void ponerAviso(std::optional<QString> texto);

    // "Capturas de pantalla" in the device folder, made (with what is missing
    // above it) on every call; a failure to make it is left to the writer.
    QString carpetaPantalla() const;

    void hacerCaptura();
    void grabar();
    void pararGrabacion();
    void abrirCarpeta();
    void verAquiDentro();

    // What the in-app route needs on this system, under its button.
    static const QString kComoVerla;

protected:
    void hideEvent(QHideEvent *evento) override;

private:
    QWidget *cabecera();
    QWidget *enVivo();
    QWidget *rutas();
    void repasar();

    Modelo &m;
    CapturaPantalla *sesion;
    std::optional<QString> textoAviso;
    QPointer<QMessageBox> alerta;

    QStackedWidget *pila = nullptr;
    QWidget *vivo = nullptr;
    QWidget *eleccion = nullptr;
    QLabel *mensaje = nullptr;
    QPushButton *botonGrabar = nullptr;
    QPushButton *botonParar = nullptr;
    QWidget *grabandoRotulo = nullptr;
};
