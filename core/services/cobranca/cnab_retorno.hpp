// Leitura do arquivo de retorno CNAB (240: segmentos T e U; 400: detalhe tipo 1), cada banco nas
// posições do seu layout e com a sua tabela de ocorrências. Só lê: o casamento com os boletos e a
// baixa ficam no serviço. Sem banco de dados.
//
//   Retorno r = ler_retorno(bytes);              // RetornoInvalidoError se não é um retorno
//   for (const Ocorrencia& o : r.ocorrencias) ... // o.codigo, o.categoria, o.valor_pago
//   r.problemas                                    // linhas que não viraram ocorrência, e por quê
//
// Funções puras, de qualquer thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"

namespace quelta::cobranca {

// Arquivo ilegível, vazio ou que não é retorno CNAB; o texto vai ao operador.
class RetornoInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Uma ocorrência (um título) do arquivo.
struct Ocorrencia {
  int linha = 0;                  // linha do arquivo (a partir de 1) onde o título começa
  std::string nosso_numero;       // só dígitos, sem zeros à esquerda
  std::string numero_documento;   // aparado
  std::string agencia;            // agência e conta do emissor como o banco as devolve (dígitos)
  std::string conta;
  std::string codigo;             // 2 dígitos
  std::string descricao;
  std::string categoria;          // confirmacao, rejeicao, liquidacao, baixa, ... ou outro
  bool liquidacao = false;
  Instante data;                  // da ocorrência, ou o momento da leitura
  bool data_do_arquivo = false;   // falso quando o arquivo não trouxe data legível
  Decimal valor_titulo, valor_pago, juros_multa, tarifa, desconto, abatimento;
  std::vector<std::string> motivos;
};

// Linha que não virou ocorrência: curta, número malformado, T sem U, tipo desconhecido.
struct ProblemaLinha {
  int linha = 0;
  std::string motivo;
};

struct Retorno {
  std::string layout;            // "CNAB240" ou "CNAB400"
  std::string banco_codigo;      // do header (3 dígitos), vazio sem header
  bool eh_retorno = false;       // o header se declara retorno (e não remessa)
  std::vector<Ocorrencia> ocorrencias;
  int linhas_ignoradas = 0;
  std::vector<ProblemaLinha> problemas;  // as ignoradas com o motivo, na ordem do arquivo
  Decimal total_liquidado;
  int liquidacoes = 0;
};

Retorno ler_retorno(std::string_view conteudo);
Retorno ler_retorno(std::string_view conteudo, const Instante& momento_leitura);

// Categoria do código na tabela do layout ("400" no texto: CNAB 400) e do banco (vazio: a
// tabela geral do layout).
std::string categoria(std::string_view codigo, std::string_view layout,
                      std::string_view banco_codigo = "");

// Efeito de uma categoria sobre o boleto: status a gravar (vazio: não muda) e o movimento da
// instrução que a ocorrência confirma (vazio: nenhum).
struct Efeito {
  std::string_view categoria;
  std::string_view status;
  std::string_view instrucao;
};
extern const std::array<Efeito, 8> EFEITO;
const Efeito* efeito(std::string_view categoria);

// Uma entrada das tabelas de ocorrência.
struct CodigoOcorrencia {
  std::string_view codigo;
  std::string_view descricao;
  std::string_view categoria;  // "liquidacao" para os códigos que liquidam
};
// A entrada do código na tabela do layout e do banco, ou nulo.
const CodigoOcorrencia* codigo_ocorrencia(std::string_view codigo, std::string_view layout,
                                          std::string_view banco_codigo = "");

}  // namespace quelta::cobranca
