// A ponte VevazoApi: a única porta da página para o sistema. Cada operação está registrada uma
// vez numa tabela (nome, parâmetros e padrões, chave de ação, se pede login, tipos de erro que
// responde como `ok` false); a guarda de acesso roda pela tabela, antes do corpo.
//
//   quelta::api::VevazoApi api;                         // sem janela (console, testes)
//   Json r = api.chamar("entrar", Json::array({"admin", senha}));
//   Json s = api.chamar("status", Json::object());      // ou argumentos por nome
//
// Threads: chamar pode ser usado de várias threads ao mesmo tempo (a janela entrega as chamadas
// da página em threads de trabalho); o operador, a janela e a confirmação de fechamento são
// valores atômicos. A tabela é montada no construtor e depois só lida.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/valor.hpp"

namespace quelta::janela {
class Janela;
}

namespace quelta::api {

class Operacoes;
struct EstadoPonte;

// A chamada falhou sem dicionário de resultado: operação desconhecida, argumentos que não
// casam com os parâmetros, ou erro de um tipo que a operação não nomeia. A promessa da página é
// rejeitada com what(); o processo segue.
class FalhaChamada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VevazoApi {
 public:
  // Monta a tabela com as operações de todas as áreas; sem operador e sem confirmação de
  // fechamento. A janela pode vir depois por definir_janela.
  explicit VevazoApi(janela::Janela* janela = nullptr);
  ~VevazoApi();
  VevazoApi(const VevazoApi&) = delete;
  VevazoApi& operator=(const VevazoApi&) = delete;

  // Executa a operação com os argumentos (array posicional, mapa por nome, ou null) e devolve a
  // resposta. Qualquer falha sem resposta vira FalhaChamada. Os argumentos são movidos para a
  // chamada (passe std::move quando não precisar mais deles).
  Json chamar(std::string_view operacao, Json argumentos);
  // O mesmo com os argumentos e a resposta em texto JSON (o despachante da janela). Texto
  // inválido ou aninhado além de PROFUNDIDADE_MAXIMA_JSON é FalhaChamada, antes de montar nada.
  std::string chamar_texto(const std::string& operacao, const std::string& argumentos_json);

  // Guarda a janela (chamado pela partida logo depois de criá-la).
  void definir_janela(janela::Janela* janela);
  // Verdadeiro depois de `fechar`; lido pelo tratador de fechamento da janela.
  bool fechamento_confirmado() const;
  // Caminho escolhido para salvar um arquivo (sem janela: a sugestão dentro de Downloads),
  // ou vazio quando o usuário cancelou.
  std::optional<std::string> perguntar_onde_salvar(const std::string& sugestao) const;
  // O id do operador autenticado, ou vazio.
  std::optional<int64_t> operador_id() const;

  // A tabela de operações (os testes a percorrem).
  Operacoes& operacoes();
  const Operacoes& operacoes() const;

 private:
  // chamar com o destino do texto das operações que já o escrevem (nulo: lido como Json).
  Json responder(std::string_view operacao, Json argumentos, std::string* texto);

  std::unique_ptr<EstadoPonte> estado_;
  std::unique_ptr<Operacoes> operacoes_;
};

}  // namespace quelta::api
