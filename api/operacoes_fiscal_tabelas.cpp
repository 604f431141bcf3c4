// Operações das tabelas fiscais: busca e conferência de CFOP (tabela pública, basta estar
// logado), estado das tabelas, importação do CSV do IBPT (com o diálogo de abrir quando o
// caminho não vem) e a aplicação da carga aos produtos.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "api/areas.hpp"
#include "core/comum/arquivo.hpp"
#include "core/database/database.hpp"
#include "core/services/fiscal/fiscal_tabelas_service.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

namespace {
// Guards the state, import and apply operations. The two CFOP lookups do not use it.
const char* const ACAO = "diagnostico_fiscal";

}  // namespace

void operacoes_fiscal_tabelas(Operacoes& t) {
  // Both filters reach the service as "" when omitted; they are not turned into absent values.
  t.registrar({
      .nome = "buscar_cfops",
      .parametros = {opcional("filtro", ""), opcional("tipo", "")},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok({{"cfops", fiscal::buscar_cfops(s, c.args.texto("filtro"), c.args.texto("tipo"))}});
      },
  });
  t.registrar({
      .nome = "validar_cfop",
      .parametros = {obrigatorio("codigo")},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        const std::string codigo = c.args.texto("codigo");
        // An empty result means the code is not in the table. That is answered as an ordinary
        // error quoting the code, as in "CFOP 9999 não existe na tabela.", and not thrown.
        auto r = fiscal::validar_cfop(s, codigo);
        if (!r) return resposta_erro("CFOP " + codigo + " não existe na tabela.");
        return resposta_ok(*r);
      },
  });
  t.registrar({
      .nome = "estado_tabelas_fiscais",
      .acao = acao_fixa(ACAO),
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::estado_das_tabelas(s));
      },
  });
  // Goes from path to bytes to import to products. Each early return happens before the session
  // opens, so a missing window, a dismissed dialog or an unreadable file leaves the database
  // untouched.
  t.registrar({
      .nome = "importar_ibpt",
      .parametros = {opcional("caminho", ""), opcional("uf", "")},
      .acao = acao_fixa(ACAO),
      .erros = {erro<fiscal::ImportacaoInvalidaError>()},
      .corpo = [](Chamada& c) -> Json {
        std::string caminho = c.args.texto("caminho");
        // A path sent by the caller skips the dialog, so the import also works with no window;
        // only the empty path needs one.
        if (caminho.empty()) {
          janela::Janela* j = c.estado.janela.load();
          if (j == nullptr) return resposta_erro("Disponível apenas no aplicativo.");
          auto escolhido = j->escolher_arquivo("Importar tabela IBPT", {{"Tabela IBPT (*.csv)", {"*.csv"}},
                                                                        {"Todos os arquivos (*.*)", {"*"}}});
          if (!escolhido || escolhido->empty()) {
            Json r = resposta_erro("Nenhum arquivo selecionado.");
            // Lets the page tell a dismissed dialog from a real failure, since both arrive as an
            // error answer.
            r["cancelado"] = true;
            return r;
          }
          caminho = *escolhido;
        }
        std::string erro;
        // On failure ler returns nothing and leaves the reason in erro, which completes the
        // message below.
        auto bytes = arquivo::ler(caminho, erro);
        if (!bytes) return resposta_erro("Não foi possível ler o arquivo: " + erro);
        // Importação e aplicação na mesma sessão, uma depois da outra.
        database::Sessao s = database::nova_sessao();
        // The order matters: the products are updated from the load that has just been imported,
        // with the same uf given to both calls. The second result is nested under "produtos", so
        // its fields cannot overwrite those of the import.
        Json r = fiscal::importar_ibpt(s, *bytes, c.args.texto("uf"));
        r["produtos"] = fiscal::aplicar_ibpt_nos_produtos(s, c.args.texto("uf"));
        return resposta_ok(r);
      },
  });
  // Repeats only the second half of importar_ibpt, for applying the stored load again without a
  // file. Here the result is the answer itself, not nested under "produtos".
  t.registrar({
      .nome = "aplicar_ibpt",
      .parametros = {opcional("uf", "")},
      .acao = acao_fixa(ACAO),
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::aplicar_ibpt_nos_produtos(s, c.args.texto("uf")));
      },
  });
}

}  // namespace quelta::api
