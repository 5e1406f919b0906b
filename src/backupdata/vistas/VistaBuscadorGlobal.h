#pragma once

#include "backupdata/search/BuscadorGlobal.h"

#include <QWidget>

#include <atomic>
#include <memory>

class IndicadorEspera;
class Modelo;
class ModeloResultados;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// The "Buscar en todo" page: one word, Enter, and every hit in the extracted
// data and the analysed photos, grouped by kind; a hit opens in its viewer.
// The search runs off the GUI thread; a newer search stops the older one and
// only the newest one's hits are shown.
class VistaBuscadorGlobal : public QWidget
{
    Q_OBJECT
public:
    explicit VistaBuscadorGlobal(Modelo &m, QWidget *padre = nullptr);
    ~VistaBuscadorGlobal() override;

    const QList<ResultadoGlobal> &resultados() const { return hallados; }
    bool buscando() const { return corriendo; }
    // The last search found a photo index it could not read.
    bool sinIndiceDeFotos() const { return indiceIlegible; }
    QListView *lista() const { return vista; }
    ModeloResultados *modeloResultados() const { return modelo; }

    void ponerTexto(const QString &texto);
    // What Enter does in the field.
    void buscar();
    void abrir(const ResultadoGlobal &r);

Q_SIGNALS:
    void cambiado();

private:
    void mostrar();

    Modelo &m;
    QList<ResultadoGlobal> hallados;
    bool corriendo = false;
    bool indiceIlegible = false;
    int generacion = 0;
    std::shared_ptr<std::atomic<bool>> pararAnterior;

    QLineEdit *campo;
    IndicadorEspera *espera;
    QLabel *numero;
    QStackedWidget *cuerpo;
    QLabel *noEncontrado;
    QLabel *avisoFotos;
    QListView *vista;
    ModeloResultados *modelo;
};
