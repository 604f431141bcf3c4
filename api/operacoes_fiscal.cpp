// Operações fiscais da instalação e da configuração: situação de NF-e/NFC-e e de NFS-e (nunca
// falham), avisos da configuração e o teste do certificado. Nenhuma resposta leva a senha do
// certificado nem o CSC.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/fiscal/fiscal_service.hpp"

namespace quelta::api {

void operacoes_fiscal(Operacoes& t) {
  t.registrar({
      .nome = "situacao_fiscal",
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::situacao(s));
      },
  });
  t.registrar({
      .nome = "situacao_fiscal_nfse",
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::situacao_nfse(s));
      },
  });
  t.registrar({
      .nome = "avisos_configuracao",
      .erros = {erro<fiscal::FiscalIndisponivelError>(), erro<fiscal::FiscalError>()},
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::avisos_configuracao(s));
      },
  });
  t.registrar({
      .nome = "testar_certificado",
      .acao = acao_fixa("configuracao:empresa"),
      .erros = {erro<fiscal::FiscalIndisponivelError>(), erro<fiscal::FiscalError>()},
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::testar_certificado(s));
      },
  });
}

}  // namespace quelta::api
