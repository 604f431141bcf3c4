// Operações da importação do XML de NF-e: a prévia (o que seria gravado, com o fornecedor e os
// produtos casados, sem gravar) e a importação como nota de entrada em "Rascunho". Sem caminho, as
// duas abrem o diálogo de abrir; a prévia devolve o caminho escolhido, que a página manda de
// volta na confirmação.
#include <nlohmann/json.hpp>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/fiscal/importacao_xml.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

namespace {
const char* const ACAO = "importar_xml";

// O caminho dado, ou o escolhido no diálogo; vazio quando nada foi escolhido (ou não há janela).
std::optional<std::string> caminho_do_xml(Chamada& c, bool& perguntou) {
  std::string caminho = c.args.texto("caminho");
  perguntou = false;
  if (!caminho.empty()) return caminho;
  janela::Janela* j = c.estado.janela.load();
  if (j == nullptr) return std::nullopt;
  perguntou = true;
  auto escolhido = j->escolher_arquivo("Importar XML da NF-e", {{"XML da NF-e (*.xml)", {"*.xml"}}});
  if (!escolhido || escolhido->empty()) return std::nullopt;
  return escolhido;
}

// O corpo das duas operações: o arquivo (dado ou escolhido) entregue a `f`. As recusas do XML vão
// com o seu texto; qualquer outra falha da importação (um valor que não cabe na coluna, a alíquota
// ilegível, o banco) vai precedida de "Erro ao importar: ".
template <typename F>
Json com_o_arquivo(Chamada& c, F&& f) {
  bool perguntou = false;
  auto caminho = caminho_do_xml(c, perguntou);
  if (!caminho) {
    Json r = resposta_erro("Nenhum arquivo selecionado.");
    if (perguntou) r["cancelado"] = true;
    return r;
  }
  try {
    return f(*caminho);
  } catch (const fiscal::XmlInvalidoError& e) {
    return resposta_erro(e.what());
  } catch (const std::exception& e) {
    return resposta_erro(std::string("Erro ao importar: ") + e.what());
  }
}
}  // namespace

void operacoes_importacao_xml(Operacoes& t) {
  t.registrar({
      .nome = "previsualizar_xml",
      .parametros = {opcional("caminho", "")},
      .acao = acao_fixa(ACAO),
      .corpo = [](Chamada& c) -> Json {
        return com_o_arquivo(c, [](const std::string& caminho) {
          const std::string xml = fiscal::ler_arquivo_xml(caminho);
          database::Sessao s = database::nova_sessao();
          Json r = resposta_ok({{"caminho", caminho}});
          r["nota"] = fiscal::previsualizar_xml(s, xml);
          return r;
        });
      },
  });
  t.registrar({
      .nome = "importar_xml",
      .parametros = {opcional("caminho", "")},
      .acao = acao_fixa(ACAO),
      .corpo = [](Chamada& c) -> Json {
        return com_o_arquivo(c, [](const std::string& caminho) {
          database::Sessao s = database::nova_sessao();
          fiscal::NotaImportada n = fiscal::importar_arquivo(s, caminho);
          return resposta_ok({{"id", n.nota.id()},
                              {"numero", n.nota.texto_ou_nulo("numero").value_or("")},
                              {"fornecedor", n.fornecedor ? n.fornecedor->texto("nome_razao_social") : "—"},
                              {"itens", static_cast<int64_t>(n.itens.size())},
                              {"total", valor_json(Valor(n.nota.decimal("valor_total")))}});
        });
      },
  });
}

}  // namespace quelta::api
