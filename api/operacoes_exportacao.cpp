// Exportação de uma listagem como a página a desenhou: monta o arquivo, pergunta onde salvar e
// grava. Só pede um operador autenticado (sem chave de ação própria).
#include <string>
#include <vector>

#include "api/areas.hpp"
#include "api/tabela_da_pagina.hpp"
#include "core/comum/arquivo.hpp"
#include "core/services/exportacao/exportacao_service.hpp"

namespace quelta::api {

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
