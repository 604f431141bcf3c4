// Os ganchos da entrada "ordens_servico" do motor de documentos: a agenda acompanha a ordem a
// cada gravação e ação, o compromisso sai com a ordem, e "faturar" rascunha a NFS-e (e diz o
// número na resposta).
//
//   Documento d{...};  ordem_servico_ganchos::ligar(d);
//
// Rodam dentro da transação da operação do motor, que faz o commit.
#pragma once

#include "core/services/documentos/documento_service.hpp"

namespace quelta::ordem_servico_ganchos {

void ligar(documento_service::Documento& d);

}  // namespace quelta::ordem_servico_ganchos
