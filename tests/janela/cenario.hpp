// Roda uma janela de verdade num teste: a thread do teste vira a thread da interface (laço GTK)
// e um "piloto" em outra thread faz o papel do usuário e do gerenciador de janelas, falando com
// a janela só pelos métodos que podem ser chamados de qualquer thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "janela/janela.hpp"
#include "tests/janela/ponte_falsa.hpp"

namespace teste_janela {

struct Cenario {
  PonteFalsa ponte;
  quelta::janela::Parametros parametros;
  bool destruida_ao_fim_do_roteiro = false;

  // Abre a janela, roda o roteiro no piloto e volta quando o laço terminou e o piloto acabou.
  // Se o roteiro não fechar a janela, ela é destruída no fim dele.
  void rodar(const std::function<void(quelta::janela::Janela&)>& roteiro);
};

// Avalia um script na página e devolve o resultado em JSON (prazo de 15 s).
std::string js(quelta::janela::Janela& janela, const std::string& script);

// Espera a expressão JavaScript valer true na página.
bool esperar_js(quelta::janela::Janela& janela, const std::string& condicao,
                std::chrono::milliseconds prazo = std::chrono::seconds(20));

// Pasta ui provisória com um index.html dado (e o ícone da ui de verdade).
std::filesystem::path pasta_ui_com(const std::string& html);

// Pasta ui de verdade, da árvore do código.
std::filesystem::path pasta_ui_real();

}  // namespace teste_janela
