// Operações das apurações fiscais do mês: os resumos da EFD (ICMS, CIAP, PIS/COFINS), cada um
// guardado pela sua chave "efd:" + nome, e o fechamento da apuração de ICMS.
#include <nlohmann/json.hpp>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/fiscal/apuracao_icms.hpp"
#include "core/services/fiscal/efd.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::api {

void operacoes_apuracao(Operacoes& t) {
  t.registrar({
      .nome = "efd",
      .parametros = {obrigatorio("relatorio"), obrigatorio("ano"), obrigatorio("mes")},
      // Nome desconhecido é recusado já pela guarda, com a frase do serviço.
      .acao = acao_com_argumento("efd:", "relatorio",
                                 chaves_de_catalogo([](std::string_view n) { return fiscal::relatorio_efd(n); },
                                                    [] { return fiscal::relatorios_efd(); })),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::efd(s, c.args.texto("relatorio"), c.args.inteiro("ano"), c.args.inteiro("mes")));
      },
  });
  t.registrar({
      .nome = "fechar_apuracao_icms",
      .parametros = {obrigatorio("ano"), obrigatorio("mes")},
      .acao = acao_fixa("efd:icms"),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::fechar_apuracao_icms(s, c.args.inteiro("ano"), c.args.inteiro("mes")));
      },
  });
}

}  // namespace quelta::api
