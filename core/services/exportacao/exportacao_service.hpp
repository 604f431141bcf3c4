// Exportação de uma listagem como a página a desenhou (colunas na ordem, textos já formatados)
// para CSV, pasta de trabalho XLSX ou PDF, escritos aqui mesmo, sem biblioteca de planilha ou PDF.
//
//   std::vector<exportacao::Coluna> colunas = {{"Cliente", "texto"}, {"Valor", "moeda"}};
//   auto arquivo = exportacao::preparar("xlsx", "Contas a Receber", colunas, linhas);
//   arquivo::gravar(caminho_escolhido, arquivo.bytes, arquivo::SeExistir::Substituir);
//
// Funções puras (não abrem sessão de banco); qualquer thread. Falha: ExportacaoError (dado
// recusado, frase para o usuário); a gravação do arquivo é a de core/comum/arquivo.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"

namespace quelta::exportacao {

class ExportacaoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Uma coluna como a página a mostra: o cabeçalho e o tipo ("texto", "inteiro", "data", "moeda",
// "decimal", "percentual"); o tipo decide só o alinhamento e a leitura de números.
struct Coluna {
  std::string rotulo;
  std::string tipo = "texto";
};

// Uma linha: um texto por coluna, ausente permitido.
using Linha = std::vector<std::optional<std::string>>;

// Data e hora locais usadas no nome do arquivo e na legenda do PDF.
struct Momento {
  int ano = 1970, mes = 1, dia = 1, hora = 0, minuto = 0;
};
// A data e a hora locais da máquina agora.
Momento momento_local();

// Bytes do arquivo no formato pedido ("csv", "xlsx" ou "pdf", sem distinção de caixa); outro
// formato lança ExportacaoError "Formato de exportação desconhecido: " + o formato.
std::string exportar(std::string_view formato, std::string_view titulo,
                     const std::vector<Coluna>& colunas, const std::vector<Linha>& linhas);

// CSV em UTF-8 com BOM, ";" entre campos, CR LF no fim das linhas.
std::string para_csv(const std::vector<Coluna>& colunas, const std::vector<Linha>& linhas);
// Pasta de trabalho de uma planilha: cabeçalho, números de volta a número, larguras, autofiltro.
std::string para_xlsx(std::string_view titulo, const std::vector<Coluna>& colunas,
                      const std::vector<Linha>& linhas);
// PDF A4 (paisagem por padrão) paginado, com título, legenda, faixas e rodapé.
std::string para_pdf(std::string_view titulo, const std::vector<Coluna>& colunas,
                     const std::vector<Linha>& linhas, bool paisagem = true,
                     std::string_view rodape = "");
std::string para_pdf(std::string_view titulo, const std::vector<Coluna>& colunas,
                     const std::vector<Linha>& linhas, bool paisagem, std::string_view rodape,
                     const Momento& emitido_em);

// Nome sugerido: título em minúsculas só com letras, dígitos e hífens, a data e hora locais e a
// extensão ("contas-a-pagar-20260805-1432.csv").
std::string nome_de_arquivo(std::string_view titulo, std::string_view extensao);
std::string nome_de_arquivo(std::string_view titulo, std::string_view extensao,
                            const Momento& quando);

// O número de um texto formatado para leitura ("R$ 1.234,56", "-R$ 5,00", "12,5%", "1234"),
// exato; nada quando o texto não tem uma das formas aceitas ("1.5", "R$1234,00", "12 kg").
std::optional<Decimal> numero_de(std::string_view texto);

// O arquivo pronto para a pergunta "onde salvar": bytes, nome sugerido e quantas linhas tem.
struct ArquivoExportado {
  std::string bytes;
  std::string nome_sugerido;
  size_t linhas = 0;
};
// Recusa lista sem linhas com ExportacaoError "Não há nada para exportar nesta listagem." e
// formato desconhecido como exportar; senão monta o arquivo e o nome (extensão = formato em
// minúsculas).
ArquivoExportado preparar(std::string_view formato, std::string_view titulo,
                          const std::vector<Coluna>& colunas, const std::vector<Linha>& linhas);

}  // namespace quelta::exportacao
