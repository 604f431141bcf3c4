// Exportação de uma listagem como a página a desenhou: monta o arquivo, pergunta onde salvar e
// grava. Só pede um operador autenticado (sem chave de ação própria).
#include <algorithm>
#include <string>
#include <vector>

#include "api/areas.hpp"
#include "core/comum/arquivo.hpp"
#include "core/services/exportacao/exportacao_service.hpp"

namespace quelta::api {
namespace {

std::vector<exportacao::Coluna> ler_colunas(const Json& colunas) {
  if (!colunas.is_array()) throw ArgumentoInvalidoError("As colunas da listagem devem ser uma lista.");
  std::vector<exportacao::Coluna> lidas;
  lidas.reserve(colunas.size());
  for (const Json& c : colunas) {
    exportacao::Coluna col;
    if (c.is_object()) {
      // A página manda {nome, rotulo, tipo}; sem rótulo, o nome serve de cabeçalho.
      if (c.contains("rotulo") && c["rotulo"].is_string()) col.rotulo = c["rotulo"].get<std::string>();
      else if (c.contains("nome") && c["nome"].is_string()) col.rotulo = c["nome"].get<std::string>();
      if (c.contains("tipo") && c["tipo"].is_string()) col.tipo = c["tipo"].get<std::string>();
    } else if (c.is_string()) {
      col.rotulo = c.get<std::string>();
    } else {
      throw ArgumentoInvalidoError("Coluna da listagem inválida.");
    }
    lidas.push_back(std::move(col));
  }
  return lidas;
}

// Cada valor vira o texto que a página mostrou; null fica ausente. Um número JSON é esse número:
// vai na escrita brasileira ("12,345", "1,5"), que numero_de lê de volta ao mesmo valor; a
// escrita do JSON ("12.345") seria lida como milhar e daria outro número.
std::optional<std::string> texto_da_celula(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "Sim" : "Não";
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    std::optional<Decimal> d;
    try {
      d = Decimal::de_double(v.get<double>());
    } catch (const ValorInvalidoError&) {
      throw ArgumentoInvalidoError("Valor numérico inválido na listagem: " + v.dump());
    }
    std::string t = d->texto();
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
  }
  throw ArgumentoInvalidoError("Valor da listagem inválido.");
}

std::vector<exportacao::Linha> ler_linhas(const Json& linhas) {
  if (!linhas.is_array()) throw ArgumentoInvalidoError("As linhas da listagem devem ser uma lista.");
  std::vector<exportacao::Linha> lidas;
  lidas.reserve(linhas.size());
  for (const Json& l : linhas) {
    exportacao::Linha linha;
    if (l.is_array()) {
      linha.reserve(l.size());
      for (const Json& v : l) linha.push_back(texto_da_celula(v));
    } else {
      throw ArgumentoInvalidoError("Linha da listagem inválida.");
    }
    lidas.push_back(std::move(linha));
  }
  return lidas;
}

}  // namespace

void operacoes_exportacao(Operacoes& t) {
  t.registrar({
      .nome = "exportar_tabela",
      .parametros = {obrigatorio("formato"), obrigatorio("titulo"), obrigatorio("colunas"),
                     obrigatorio("linhas")},
      .erros = {erro<exportacao::ExportacaoError>(), erro<GravacaoArquivoError>(),
                erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        auto arquivo = exportacao::preparar(c.args.texto("formato"), c.args.texto("titulo"),
                                            ler_colunas(c.args["colunas"]),
                                            ler_linhas(c.args["linhas"]));
        // Com janela o diálogo já perguntou antes de escolher um arquivo que existe; sem janela
        // ninguém foi perguntado, e um arquivo de mesmo nome nunca é trocado.
        const auto se_existir = c.estado.janela.load() ? arquivo::SeExistir::Substituir
                                                       : arquivo::SeExistir::NovoNome;
        std::optional<std::string> caminho = c.perguntar_onde_salvar(arquivo.nome_sugerido);
        if (!caminho) return resposta_cancelada();
        arquivo::Gravado g = arquivo::gravar(*caminho, arquivo.bytes, se_existir);
        return resposta_ok({{"caminho", g.caminho},
                            {"linhas", static_cast<int64_t>(arquivo.linhas)},
                            {"tamanho", static_cast<int64_t>(g.tamanho)}});
      },
  });
}

}  // namespace quelta::api
