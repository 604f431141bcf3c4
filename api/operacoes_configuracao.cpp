// Operações dos grupos de configuração: o esquema (livre, serve à tela antes do login), a leitura
// e a gravação, guardadas por "configuracao:" + chave. Nenhuma resposta leva uma senha.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"

namespace quelta::api {

namespace {

// "configuracao:" + a chave como o catálogo de grupos a escreve; desconhecida é recusada.
RegraAcao acao_configuracao() {
  return acao_com_argumento(
      "configuracao:", "chave",
      chaves_de_catalogo([](std::string_view k) { return sistema::obter_configuracao(k).chave; },
                         [] {
                           std::vector<std::string> r;
                           for (const auto& c : sistema::configuracoes()) r.push_back(c.chave);
                           return r;
                         }));
}

}  // namespace

void operacoes_configuracao(Operacoes& t) {
  t.registrar({
      .nome = "esquema_configuracao",
      .parametros = {obrigatorio("chave")},
      .livre = true,
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        return resposta_ok(sistema::esquema_configuracao(c.args.texto("chave")));
      },
  });
  t.registrar({
      .nome = "ler_configuracao",
      .parametros = {obrigatorio("chave")},
      .acao = acao_configuracao(),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok({{"dados", sistema::ler_configuracao(s, c.args.texto("chave"))}});
      },
  });
  t.registrar({
      .nome = "salvar_configuracao",
      .parametros = {obrigatorio("chave"), obrigatorio("dados")},
      .acao = acao_configuracao(),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        // A linha gravada não volta: ela guarda senhas.
        sistema::salvar_configuracao(s, c.args.texto("chave"), c.args["dados"]);
        return resposta_ok();
      },
  });
}

}  // namespace quelta::api
