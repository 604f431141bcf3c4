// Consulta de CNPJ para o formulário da empresa e da pessoa, e a caixa de mensagens do Portal.
// As mensagens não pedem login: todo operador vê os avisos da equipe do Quelta.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/cnpj_service.hpp"
#include "core/services/sistema/mensagem_service.hpp"

namespace quelta::api {

void operacoes_mensagens(Operacoes& t) {
  t.registrar({
      .nome = "consultar_cnpj_empresa",
      .parametros = {obrigatorio("cnpj")},
      .acao = acao_fixa("configuracao:empresa"),
      .erros = {erro<cnpj::CnpjConsultaError>(), erro<ArgumentoInvalidoError>()},
      // Nada é gravado: a página preenche o formulário e o operador confere antes de salvar.
      .corpo = [](Chamada& c) -> Json { return resposta_ok({{"dados", cnpj::consultar(c.args.texto("cnpj"))}}); },
  });
  t.registrar({
      .nome = "buscar_mensagens",
      .livre = true,
      .erros = {erro<mensagens::MensagemPortalError>()},
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok({{"novas", mensagens::buscar_e_gravar(s).size()}});
      },
  });
  t.registrar({
      .nome = "listar_avisos",
      .livre = true,
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok({{"mensagens", mensagens::listar_nao_lidas(s)}});
      },
  });
  t.registrar({
      .nome = "marcar_mensagem_lida",
      .parametros = {obrigatorio("mensagem_id")},
      .livre = true,
      .erros = {erro<mensagens::MensagemPortalError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        mensagens::marcar_lida(s, c.args.inteiro("mensagem_id"));
        return resposta_ok();
      },
  });
}

}  // namespace quelta::api
