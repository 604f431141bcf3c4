// Operações da sincronização com o servidor central: o estado (visível até na tela de login,
// para o operador ver que o terminal está offline), a rodada com o progresso avisado à página e
// o teste da conexão.
#include <memory>
#include <nlohmann/json.hpp>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/sincronizacao_service.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

namespace {

// O progresso vai à página como o evento "quelta:progresso-sincronizacao" {fase, tabela, linhas}.
sistema::AoProgredirSincronizacao aviso_de_progresso(janela::Janela* j) {
  if (j == nullptr) return nullptr;
  return [j](const std::string& fase, const std::string& tabela, int64_t linhas) {
    Json d{{"fase", fase}, {"tabela", tabela}, {"linhas", linhas}};
    j->avaliar_script("document.dispatchEvent(new CustomEvent('quelta:progresso-sincronizacao',{detail:" +
                      d.dump() + "}));");
  };
}

}  // namespace

void operacoes_sincronizacao(Operacoes& t) {
  t.registrar({
      .nome = "estado_sincronizacao",
      .livre = true,
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(sistema::estado_sincronizacao(s));
      },
  });
  t.registrar({
      .nome = "sincronizar",
      .erros = {erro<sistema::SincronizacaoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(sistema::sincronizar(s, aviso_de_progresso(c.estado.janela.load())));
      },
  });
  t.registrar({
      .nome = "testar_sincronizacao",
      .acao = acao_fixa("configuracao:sincronizacao"),
      .erros = {erro<sistema::SincronizacaoError>()},
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(sistema::testar_sincronizacao(s));
      },
  });
}

}  // namespace quelta::api
