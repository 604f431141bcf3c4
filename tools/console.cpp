// quelta-console: a mesma ponte VevazoApi, sem janela, para scripts e para o diagnóstico de uma
// instalação. Lê uma chamada por linha da entrada padrão e escreve uma resposta JSON por linha:
//
//   ["entrar", "admin", "senha"]
//   {"operacao": "status", "argumentos": []}
//   {"operacao": "entrar", "argumentos": {"login": "admin", "senha": "senha"}}
//
// Uma chamada que falha sem dicionário de resultado responde {"falha": "<mensagem>"} e o console
// segue com a próxima linha. A pasta de dados é a de sempre (LOCALAPPDATA/QueltaPDV).
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "api/vevazo_api.hpp"
#include "core/comum/json_limitado.hpp"
#include "core/comum/texto.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/usuarios/usuario_service.hpp"

namespace {

using quelta::Json;
using quelta::api::FalhaChamada;

Json responder(quelta::api::VevazoApi& api, const std::string& linha) {
  Json pedido;
  try {
    pedido = quelta::ler_json_limitado(linha);
  } catch (const quelta::JsonRecusadoError& e) {
    throw FalhaChamada(std::string("Linha recusada: ") + e.what());
  }
  std::string operacao;
  Json argumentos;
  if (pedido.is_array() && !pedido.empty() && pedido[0].is_string()) {
    operacao = pedido[0].get<std::string>();
    argumentos = Json::array();
    for (size_t i = 1; i < pedido.size(); ++i) argumentos.push_back(std::move(pedido[i]));
  } else if (pedido.is_object() && pedido.contains("operacao") && pedido["operacao"].is_string()) {
    operacao = pedido["operacao"].get<std::string>();
    for (auto& [chave, valor] : pedido.items())
      if (chave != "operacao" && chave != "argumentos")
        throw FalhaChamada("Chave desconhecida no pedido: " + chave + ".");
    if (pedido.contains("argumentos")) argumentos = std::move(pedido["argumentos"]);
  } else {
    throw FalhaChamada(
        "Pedido inválido: use [\"operacao\", arg1, ...] ou {\"operacao\": ..., \"argumentos\": ...}.");
  }
  return api.chamar(operacao, std::move(argumentos));
}

}  // namespace

int main() {
  try {
    quelta::database::inicializar_instalacao();
    quelta::usuario_service::conciliar_empresas();
  } catch (const quelta::database::ErroBanco& e) {
    // O console é também a ferramenta de diagnóstico: aqui o texto técnico ajuda o suporte.
    std::cerr << "Não foi possível abrir os bancos de dados: " << e.what() << " (" << e.detalhe() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Não foi possível abrir os bancos de dados: " << e.what() << "\n";
    return 1;
  }
  quelta::api::VevazoApi api;
  std::string linha;
  while (std::getline(std::cin, linha)) {
    if (quelta::texto::aparar(linha).empty()) continue;
    Json resposta;
    try {
      resposta = responder(api, linha);
    } catch (const std::exception& e) {
      resposta = Json::object();
      resposta["falha"] = e.what();
    }
    std::cout << resposta.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
  }
  quelta::database::encerrar();
  return 0;
}
