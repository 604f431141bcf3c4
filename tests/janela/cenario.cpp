/*
 * Runs a test script against a real window and gives it helpers to query the page and build
 * throwaway UI folders. The window must exist before the bridge and close handler are wired, and
 * the script runs only after both.
 */
#include "tests/janela/cenario.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "janela/piloto.hpp"
#include "tests/janela/ambiente_x.hpp"

namespace teste_janela {

namespace fs = std::filesystem;

void Cenario::rodar(const std::function<void(quelta::janela::Janela&)>& roteiro) {
  auto janela = quelta::janela::criar_janela(parametros, ponte.despachante());
  ponte.janela = janela.get();
  janela->ao_pedir_fechamento(
      quelta::janela::tratador_fechamento(*janela, [this] { return ponte.confirmado.load(); }));
  quelta::janela::rodar_com_piloto(
      *janela,
      [&] {
        // A std::exception becomes a test failure here, so the destroyed state below is still
        // recorded.
        try {
          roteiro(*janela);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "roteiro interrompido: " << e.what();
        }
        destruida_ao_fim_do_roteiro = janela->destruida();
      });
  // Clear the raw pointer before the window dies, so the bridge never holds a dangling one.
  ponte.janela = nullptr;
  janela.reset();
}

std::string js(quelta::janela::Janela& janela, const std::string& script) {
  auto futuro = janela.avaliar(script);
  if (futuro.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
    throw std::runtime_error("script sem resposta: " + script);
  }
  return futuro.get();
}

bool esperar_js(quelta::janela::Janela& janela, const std::string& condicao,
                std::chrono::milliseconds prazo) {
  // The deadline is checked only between attempts, and one js call can block for 15 s, so the wait
  // may overrun prazo.
  return esperar(
      [&] {
        try {
          // The double negation turns any truthy value, such as a found element, into the text
          // "true".
          return js(janela, "!!(" + condicao + ")") == "true";
        } catch (const std::exception&) {
          return false;  // página ainda carregando
        }
      },
      prazo);
}

fs::path pasta_ui_com(const std::string& html) {
  // Numbering gives each call its own folder: ui_1, then ui_2.
  static int contador = 0;
  const fs::path pasta = pasta_pessoal_teste() / ("ui_" + std::to_string(++contador));
  fs::create_directories(pasta / "img");
  std::ofstream(pasta / "index.html") << html;
  fs::copy_file(pasta_ui_real() / "img" / "icone_app.ico", pasta / "img" / "icone_app.ico",
                fs::copy_options::overwrite_existing);
  return pasta;
}

fs::path pasta_ui_real() { return fs::path(QUELTA_FONTE) / "ui"; }

}  // namespace teste_janela
