#pragma once

#include "backupdata/chats/Conversacion.h"
#include "backupdata/chats/ExportarPDF.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DelegadoBurbuja;
class ModeloMensajes;
class QLabel;
class QModelIndex;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QTimer;
class QStackedWidget;
class QStandardItemModel;

// The sheet's content in which the person reads the chats of one chat folder
// of "Mis datos": the chats with a search field on the left, the chosen one
// as bubbles on the right, and for it copy, save as text and save as a
// chat-styled PDF. Chat files are read off the GUI thread, each at most once
// per listing; the bubbles are drawn lazily, so a long chat opens at once.
class VistaConversaciones : public QWidget
{
    Q_OBJECT
public:
    VistaConversaciones(const QString &carpeta, const QString &titulo, std::function<void()> alCerrar,
                        QWidget *padre = nullptr);

    const QList<Conversacion> &chats() const { return lista; }
    const std::optional<Conversacion> &elegido() const { return elegida; }
    QList<Conversacion> filtrados() const;
    // The last notice the sheet showed in its alert.
    const QString &aviso() const { return ultimoAviso; }
    // A chat's file is being read.
    bool leyendo() const { return pendientes > 0; }

    // Lists the folder again; with nothing chosen, chooses the first chat.
    void cargar();
    void ponerBusqueda(const QString &busqueda);
    // Chooses the chat of that file (none: nothing chosen) and loads it.
    void elegir(const std::optional<QString> &fichero);

    void copiarChat();
    void guardarChat();
    // One PDF at a time: while one is made the button cancels it and shows
    // how far it has got.
    void exportarPDF();
    void cancelarPDF();
    bool haciendoPDF() const { return avancePDF != nullptr; }

    QListView *burbujas() const { return vistaMensajes; }
    // Opens the whole message of a row in the text viewer, over this sheet.
    void verMensaje(const QModelIndex &indice);

Q_SIGNALS:
    void cambiado();

private:
    void cargarChat();
    void mostrar();
    void avisar(const QString &texto);
    QWidget *construirLista();
    QWidget *construirChat();
    QWidget *construirVacio();

    QString carpeta;
    QList<Conversacion> lista;
    std::optional<Conversacion> elegida;
    QString busqueda;
    QString ultimoAviso;
    int pendientes = 0;
    std::shared_ptr<ExportarPDF::Avance> avancePDF;
    QTimer *relojPDF = nullptr;
    QPushButton *botonPDF = nullptr;

    QLineEdit *campo = nullptr;
    QLabel *cuenta = nullptr;
    QListWidget *vistaChats = nullptr;
    QStackedWidget *derecha = nullptr;
    QLabel *nombre = nullptr;
    QLabel *numero = nullptr;
    QListView *vistaMensajes = nullptr;
    ModeloMensajes *mensajes = nullptr;
    DelegadoBurbuja *delegado = nullptr;
    bool rellenando = false;
};
