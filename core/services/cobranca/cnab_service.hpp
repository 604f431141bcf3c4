// Remessa e retorno CNAB sobre o banco de dados: o que está pendente de uma conta de cobrança, a
// prévia, o arquivo de teste e a geração (que grava o arquivo e marca boletos e instruções), e a
// conferência e aplicação do retorno do banco (baixa das parcelas pagas, status dos boletos,
// instruções confirmadas).
//
//   Json p = boleto_service::previa_remessa(s, conta_id);          // nada é gravado
//   Json g = boleto_service::gerar_remessa(s, conta_id);            // sem commit: quem chama grava
//   Json c = cnab_service::conferir_retorno(s, bytes);              // o que aplicar faria
//   Json a = cnab_service::aplicar_retorno(s, bytes, conta_caixa);  // baixa e commit em lotes
//
// Uma sessão por thread. Recusas: BoletoServiceError (remessa) e RetornoInvalidoError (retorno).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/comum/valor.hpp"
#include "core/services/cobranca/boleto_service.hpp"
#include "core/services/cobranca/cnab_remessa.hpp"
#include "core/services/cobranca/cnab_retorno.hpp"

namespace quelta::boleto_service {

// Boletos ativos da conta com status "Emitido", código de barras e sem remessa, por id:
// linhas {id, nosso_numero, numero_documento, sacado, vencimento, valor}.
Json pendentes_de_remessa(Sessao& s, int64_t conta_id);
// Instruções "Pendente" ativas dos boletos da conta, por id: {id, boleto_id, movimento, rotulo,
// nosso_numero, sacado, vencimento, valor}.
Json instrucoes_pendentes(Sessao& s, int64_t conta_id);
// {conta, banco, layout, avisos, impedimentos, layout_suportado, layouts_disponiveis,
// quantidade, registros, instrucoes, valor_total, boletos (até 200 linhas)}.
Json previa_remessa(Sessao& s, int64_t conta_id);
// O arquivo que a geração escreveria agora, sem gravar nada (a transação é desfeita):
// {nome_arquivo, layout, quantidade, conteudo, conferencia_ok, problemas}.
Json simular_remessa(Sessao& s, int64_t conta_id,
                     const std::optional<cobranca::MomentoLocal>& momento = std::nullopt);
// Gera dentro da transação de escrita de quem chama, sem commit: registro do arquivo, boletos
// em "Remessa", instruções "Enviada", contador da conta. {remessa_id, nome_arquivo, layout,
// quantidade, registros, instrucoes, valor_total, conteudo}.
Json gerar_remessa(Sessao& s, int64_t conta_id,
                   const std::optional<cobranca::MomentoLocal>& momento = std::nullopt);

}  // namespace quelta::boleto_service

namespace quelta::cnab_service {

using database::Sessao;

// Linhas comitadas de uma vez na aplicação do retorno: curto para o PDV, que usa o mesmo
// arquivo, nunca esperar além do seu tempo de espera.
inline constexpr int LOTE_DE_COMMIT = 500;

// A leitura como a página a vê: {layout, banco, retorno, ocorrencias, linhas_ignoradas,
// problemas, total_liquidado, liquidacoes}.
Json ler_retorno(std::string_view conteudo);
// O que aplicar faria, linha a linha; lê o banco e não grava nada.
Json conferir_retorno(Sessao& s, std::string_view conteudo);
// Aplica o retorno; a conta de caixa, quando dada, recebe as baixas.
Json aplicar_retorno(Sessao& s, std::string_view conteudo, std::optional<int64_t> conta_caixa_id);
std::string categoria(std::string_view codigo, std::string_view layout);

}  // namespace quelta::cnab_service
