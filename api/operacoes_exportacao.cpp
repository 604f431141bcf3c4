// Exportação de uma listagem como a página a desenhou: monta o arquivo, pergunta onde salvar e
// grava. Só pede um operador autenticado (sem chave de ação própria).
#include <string>
#include <vector>

#include "api/areas.hpp"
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

// Cada valor vira o texto que a página mostrou; null fica ausente.
std::optional<std::string> texto_da_celula(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "Sim" : "Não";
  return v.dump();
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
      .erros = {erro<exportacao::ExportacaoError>(), erro<exportacao::ExportacaoGravacaoError>(),
                erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        auto arquivo = exportacao::preparar(c.args.texto("formato"), c.args.texto("titulo"),
                                            ler_colunas(c.args["colunas"]),
                                            ler_linhas(c.args["linhas"]));
        std::optional<std::string> caminho = c.perguntar_onde_salvar(arquivo.nome_sugerido);
        if (!caminho) return resposta_cancelada();
        size_t tamanho = exportacao::gravar_arquivo(*caminho, arquivo.bytes);
        return resposta_ok({{"caminho", *caminho},
                            {"linhas", static_cast<int64_t>(arquivo.linhas)},
                            {"tamanho", static_cast<int64_t>(tamanho)}});
      },
  });
}

}  // namespace quelta::api
